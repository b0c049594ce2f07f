/*
 * Builds a whole Program over a fresh temporary folder and ScriptedPrompts, adds two users and
 * logs the first one in. stopProgram tears it down in reverse order, so the Program goes before
 * the prompts and the folder it was built over.
 */
#include "tests/support/programfixture.h"

#include "app/mainwindow.h"

#include <QTabWidget>
#include <QtTest>

void ProgramFixture::startProgram()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_program = std::make_unique<Program>(m_dir->path(), *m_prompts);
    // A failed start returns from here, so the users stay 0.
    QVERIFY(m_program->started());
    m_userA = m_program->store.addUser(QStringLiteral("甲"), QString());
    m_userB = m_program->store.addUser(QStringLiteral("乙"), QString());
    m_program->session.logIn(m_userA);
}

void ProgramFixture::showMainWindow()
{
    TForm1 *form = m_program->Form1.get();
    form->pgc1->setCurrentIndex(1);
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form));
}

void ProgramFixture::stopProgram()
{
    // Program first, since it was built over the prompts and the folder's path.
    m_program.reset();
    m_prompts.reset();
    m_dir.reset();
}
