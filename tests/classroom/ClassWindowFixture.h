#pragma once

#include "BrowserView.h"
#include "ClassPopupView.h"
#include "ClassroomTestSupport.h"
#include "QuillonClassWindow.h"

#include <QSignalSpy>
#include <QString>
#include <QVariantList>

#include <gtest/gtest.h>

#include <memory>

struct SEvent
{
    QString name;
    bool success = false;
    QString value;
};

// A lesson window on a recording channel object and a host whose account the test sets.
class ClassWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The channel object the window is built on; null builds it on the media layer, over the
    // recording engine of this test program.
    virtual vtVideoAudio::IvtCommunicateObject* Communicate() { return &m_comm; }

    void Call(const QString& method, const QVariantList& args = {});
    // Joins with a package holding pageHtml (and files) and waits until the page has loaded.
    bool JoinLesson(int nLevel, int nUnit, int nLesson, qlonglong nStartTime,
                    const QString& pageHtml = QuietPage(), const PackageFiles& files = {});
    // Waits until at least n events reached the page; returns them all.
    std::vector<SEvent> Events(int n, int timeoutMs = 20000);
    // Text of the notice dialog, or empty when it is hidden.
    QString DialogText();
    bool LoadingShown();

    CRecordingCommunicate m_comm;
    CTestClassHost* m_pHost = nullptr;
    std::unique_ptr<CQuillonClassWindow> m_pWindow;
    std::unique_ptr<QSignalSpy> m_pEvents;
};

// The demo student's user information (signed in once per run).
QString DemoUserInfo();
// Level, unit, lesson and start time of the demo lesson that runs now.
struct SLesson
{
    int nLevel = 0;
    int nUnit = 0;
    int nLesson = 0;
    qlonglong nStartTime = 0;
};
SLesson RunningDemoLesson();
