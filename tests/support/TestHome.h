#pragma once
// Every test that touches the program folder runs in a fresh temporary one: QVPMANAGER_HOME points
// at it for the length of the test and the folder is removed afterwards.

#include <gtest/gtest.h>

#include <QString>
#include <memory>

class QTemporaryDir;

class TempHomeTest : public ::testing::Test {
protected:
    TempHomeTest();
    ~TempHomeTest() override;
    void SetUp() override;
    void TearDown() override;

    // The program folder of this test, without a trailing slash.
    QString Home() const;
    // A path inside the program folder.
    QString HomePath(const QString& relative) const;
    // Writes a file inside the program folder (creating its folders) and returns its path.
    QString WriteHomeFile(const QString& relative, const QByteArray& content) const;

private:
    std::unique_ptr<QTemporaryDir> FDir;
    QByteArray FSavedHome;
    bool FHadHome = false;
};

// The same, with the program folder also the current directory for the length of the test
// (where a session reads qvapps.xml and the tool writes its trace files).
class CurrentHomeTest : public TempHomeTest {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    QString FSavedCurrent;
};
