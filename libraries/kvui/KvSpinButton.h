// An up-down control beside a buddy edit: its arrows step the number in the
// edit within the range. The edit itself may hold any text, none included.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

class KvSpinButton : public QWidget {
public:
    explicit KvSpinButton(QWidget* parent = nullptr);

    void SetBuddy(QLineEdit* buddy) { m_buddy = buddy; }
    QLineEdit* Buddy() const { return m_buddy; }
    void SetRange(int minimum, int maximum);
    int Minimum() const { return m_minimum; }
    int Maximum() const { return m_maximum; }

    // Steps the buddy's number, kept within the range; text that is no
    // number starts at the range's lower end.
    void StepBy(int steps);

private:
    QLineEdit* m_buddy = nullptr;
    int m_minimum = 0;
    int m_maximum = 100;
};
