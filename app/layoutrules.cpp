/*
 * Pixel sizes for the main window's item pickers and its menu button.
 */
#include "app/layoutrules.h"

int pickerHeight(int rows, int windowHeight)
{
    const int wanted = rows * 21 + 3;
    return wanted < windowHeight - 168 ? wanted : windowHeight - 168;
}

int menuButtonLeft(int windowWidth)
{
    return windowWidth - 70;
}
