// Enciphers a reply-pattern file the way the sink reads it (or deciphers
// one, to look at it):
//
//   KvReplyPatternTool [--decrypt] [--registry | --password-file FILE] INPUT OUTPUT
//
// The password is the sink's default unless --registry takes the one this
// installation's registry holds, or --password-file the first line of a
// file. The output is written beside its final name and renamed into place,
// so a sink reading the file meanwhile sees the old or the new file whole.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/KvException.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/FileSystem.h"
#include "platform/fs/InstallFolder.h"
#include "sink/CRsaDecoder.h"
#include "sink/ReplyPatternsPassword.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: KvReplyPatternTool [--decrypt] [--registry | --password-file FILE] INPUT OUTPUT\n");
    return 2;
}

bool ReadFile(const std::string& path, std::vector<BYTE>& bytes)
{
    std::ifstream in(Platform::ToOsPath(path), std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The new file is made under a name of its own (never through a link or a
// file that is there) and renamed over the name: its folder may be one that
// another user can write.
bool WriteFileReplacing(const std::string& path, const std::vector<BYTE>& bytes, std::string& error)
{
    std::string name;
    const Platform::InstallFolder folder = Platform::InstallFolder::OfFile(Platform::ToOsPath(path), name, error);
    return folder && folder.ReplaceFile(name,
                                        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                        {0644, Platform::MadeFor::Process}, error);
}

// The first line of the file, as ANSI text.
bool ReadPasswordFile(const std::string& path, std::u16string& password)
{
    std::vector<BYTE> bytes;
    if (!ReadFile(path, bytes))
        return false;
    std::string line(bytes.begin(), bytes.end());
    line = line.substr(0, line.find_first_of("\r\n"));
    password = Platform::ToWide(line);
    return !password.empty();
}

}  // namespace

int main(int argc, char** argv)
{
    bool decrypt = false;
    std::u16string password = ReplyPatternsPassword::Default();
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--decrypt") {
            decrypt = true;
        } else if (argument == "--registry") {
            password = ReplyPatternsPassword::Read();
        } else if (argument == "--password-file" && i + 1 < argc) {
            if (!ReadPasswordFile(argv[++i], password)) {
                std::fprintf(stderr, "KvReplyPatternTool: cannot read a password from '%s'\n", argv[i]);
                return 1;
            }
        } else if (argument.starts_with("--")) {
            return Usage();
        } else {
            files.push_back(argument);
        }
    }
    if (files.size() != 2)
        return Usage();

    std::vector<BYTE> input;
    if (!ReadFile(files[0], input)) {
        std::fprintf(stderr, "KvReplyPatternTool: cannot read '%s'\n", files[0].c_str());
        return 1;
    }
    std::vector<BYTE> output;
    try {
        Crypt::CRsaDecoder cipher;
        cipher.Initialize(password);
        if (decrypt) {
            auto length = static_cast<DWORD>(input.size());
            cipher.Decrypt(input.data(), length);
            output.assign(input.begin(), input.begin() + length);
        } else {
            output = cipher.Encrypt(input.data(), input.size());
        }
    } catch (const Error::KvException& e) {
        std::fprintf(stderr, "KvReplyPatternTool: %s\n", e.GetErrorText().GetString());
        return 1;
    }
    std::string error;
    if (!WriteFileReplacing(files[1], output, error)) {
        std::fprintf(stderr, "KvReplyPatternTool: cannot write '%s': %s\n", files[1].c_str(), error.c_str());
        return 1;
    }
    return 0;
}
