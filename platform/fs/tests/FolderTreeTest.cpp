// The look `check` takes at a folder and the making of it by a delivery
// agree on every form of what may stand at its name.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/fs/FolderTree.h"

namespace {

namespace fs = std::filesystem;

TEST(FolderTreeTest, WhatTheLookExpectsIsWhatTheMakingDoes)
{
    // mkdtemp fills in the trailing XXXXXX in place, so the pattern must be a writable buffer; on
    // success it names the new folder.
    std::string pattern = (fs::temp_directory_path() / "kvtree-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string root = pattern;
    const struct {
        const char* what;
        std::string path;  // below root
        // Builds whatever should stand at the name inside the case's own folder before either call
        // looks at it.
        std::function<void(const std::string& root)> plant;
        // Whether both the look and the making should succeed, and so whether a folder stands at
        // the path afterwards.
        bool made;
    } cases[] = {
        {"there", "Logs", [](const std::string& r) { fs::create_directory(r + "/Logs"); }, true},
        {"missing", "Logs", [](const std::string&) {}, true},
        {"missing with the folder above it", "var/spool/Logs", [](const std::string&) {}, true},
        {"a link to a folder",
         "Logs",
         [](const std::string& r) {
             fs::create_directory(r + "/elsewhere");
             fs::create_directory_symlink(r + "/elsewhere", r + "/Logs");
         },
         true},
        {"a link to a folder that is gone", "Logs",
         [](const std::string& r) { fs::create_directory_symlink(r + "/gone", r + "/Logs"); }, false},
        {"a link into a folder that is gone", "Logs",
         [](const std::string& r) { fs::create_directory_symlink(r + "/gone/below", r + "/Logs"); }, false},
        {"a link to a folder that is gone above it", "var/Logs",
         [](const std::string& r) { fs::create_directory_symlink(r + "/gone", r + "/var"); }, false},
        {"a link to a file",
         "Logs",
         [](const std::string& r) {
             std::ofstream(r + "/file") << "x";
             fs::create_symlink(r + "/file", r + "/Logs");
         },
         false},
        {"a file", "Logs", [](const std::string& r) { std::ofstream(r + "/Logs") << "x"; }, false},
        {"a file above it", "var/Logs", [](const std::string& r) { std::ofstream(r + "/var") << "x"; }, false},
        {"a loop of links",
         "Logs",
         [](const std::string& r) {
             // The two links lead to each other, so resolving either one ends in a loop.
             fs::create_symlink(r + "/Logs.other", r + "/Logs");
             fs::create_symlink(r + "/Logs", r + "/Logs.other");
         },
         false},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own numbered folder under root, such as root/1 and root/2, so what
        // one case plants never meets another.
        const std::string base = root + "/" + std::to_string(++number);
        ASSERT_TRUE(fs::create_directory(base));
        c.plant(base);
        const std::string path = base + "/" + c.path;
        Platform::InstallFolder folder;
        std::string lookError, makeError;
        const Platform::FolderLook look = Platform::LookAtFolder(path, folder, lookError);
        // Only There and WouldBeMade count as passing, and the next check requires that lookError
        // is filled exactly when the look refuses.
        const bool lookPasses = look == Platform::FolderLook::There || look == Platform::FolderLook::WouldBeMade;
        EXPECT_EQ(lookPasses, c.made) << lookError;
        EXPECT_EQ(lookPasses, lookError.empty()) << lookError;
        std::error_code ignored;
        // fs::exists follows links, so a dangling link counts as missing, but c.made is false
        // there; WouldBeMade is expected only for the two missing cases.
        EXPECT_EQ(look == Platform::FolderLook::WouldBeMade, !fs::exists(path, ignored) && c.made);
        const Platform::InstallFolder made = Platform::OpenOrMakeFolder(path, makeError);
        EXPECT_EQ(static_cast<bool>(made), c.made) << makeError;
        if (!c.made) {
            // A failed making must name the case's folder and must not create the missing target
            // of a dangling link by following it.
            EXPECT_NE(makeError.find(base), std::string::npos) << makeError;
            EXPECT_FALSE(fs::exists(base + "/gone"));
        }
        // is_directory follows links, so the link-to-folder case passes through its target.
        EXPECT_EQ(fs::is_directory(path, ignored), c.made);
    }
    // Not reached when an ASSERT inside the loop returns early, which leaves the folder behind.
    fs::remove_all(root);
}

}  // namespace
