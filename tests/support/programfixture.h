#pragma once

#include "app/program.h"
#include "tests/support/scriptedprompts.h"

#include <QTemporaryDir>
#include <memory>

// A whole program in a temporary folder with two users, 甲 and 乙, and 甲 logged in: the start of
// every test that drives the program's windows. A failure to build it fails the running test.
class ProgramFixture
{
protected:
    void startProgram();
    // Shows the main window on the expense tab; with the user logged in, the gate has nothing to do.
    void showMainWindow();
    void stopProgram();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<Program> m_program;
    int m_userA = 0;
    int m_userB = 0;
};
