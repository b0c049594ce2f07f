#pragma once

#include <QComboBox>

// A drop-down list whose size does not follow its items: a text longer than the box is shown cut
// short with "…" (the list that drops down shows it whole).
class ElidingComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ElidingComboBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
