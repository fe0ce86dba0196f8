// What every test of the administration program's windows starts from: the
// program's own resources, a temporary program folder that the modules
// report as theirs (settings.dat, Templates, Logs... go there), an empty
// dialog table for the test to fill with recorders, and a fresh scripted UI.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>

#include "admin/AdminDialogs.h"

class AdminFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString FolderPath(const QString& name = QString()) const;
    std::string SettingsPath() const { return FolderPath("settings.dat").toStdString(); }

    QTemporaryDir m_folder;
    CAdminDialogs& m_dialogs = AdminDialogs();

private:
    CAdminDialogs m_saved;
};

// The whole file, or empty when it cannot be read.
std::string ReadBytes(const std::string& path);
