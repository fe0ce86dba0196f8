/*
 * Pins down the byte format and the failure behaviour of KvMemoryArchive, and the growth and file
 * handling of KvMemoryBuffer. Each value is written as a four-byte little-endian size followed by
 * its bytes, and strings add a leading marker byte. One test compares a full write against a
 * golden fixture and reads it back. A table of tiny images fixes what each read keeps and how far
 * it moves on bad input. Truncated or patched images are then read while a replaced operator new
 * records the largest single request; Note and LoadList mimic stored records and lists.
 */
#include "base/KvMemoryArchive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <vector>

#include <unistd.h>

#include "platform/win32/WinError.h"

namespace fs = std::filesystem;

// The largest single allocation made through operator new while tracking is
// on: loading damaged data must never ask for more than the data holds.
namespace {
std::atomic<bool> g_trackAllocations{false};
std::atomic<size_t> g_largestAllocation{0};
}  // namespace

void* operator new(size_t size)
{
    // Records the request before allocating, so a request that then fails with bad_alloc still
    // counts.
    if (g_trackAllocations && size > g_largestAllocation)
        g_largestAllocation = size;
    // A zero-byte request still asks malloc for one byte: operator new must return a non-null
    // pointer, while malloc(0) may return null and would make this throw.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Both deletes are replaced to match, since memory from this operator new came from malloc and
// must go back to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using Bytes = std::vector<BYTE>;

Bytes ReadFixture(const char* name)
{
    // A missing fixture yields no bytes, so the comparison fails instead of crashing.
    std::ifstream in(fs::path(KV_TEST_SOURCE_DIR) / "data" / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes Content(const KvMemoryBuffer& buffer) { return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetSize()); }

// Replaces the archive's contents and rewinds, since Write alone leaves the position at the end of
// the data.
void Load(KvMemoryArchive& archive, const Bytes& bytes)
{
    archive.Free();
    archive.Write(bytes.data(), static_cast<DWORD>(bytes.size()));
    archive.Rewind();
}

// A persistent object of the shape every record has: a version first.
class Note : public CRefCountedT<SingleThreadedModel> {
public:
    static constexpr int32_t TypeId = 7;
    int32_t GetTypeId() const { return TypeId; }
    void Save(KvMemoryArchive& archive) const { archive.WriteInt(1).WriteString(text); }
    void Load(KvMemoryArchive& archive)
    {
        int32_t version = 0;
        archive.ReadValue(version);
        // Any other version, including the 0 left when the version can't be read, skips the text
        // and leaves it as it was.
        if (version == 1)
            archive.ReadString(text);
    }
    CStringA text;
};

// The factory ReadObject is given: only type id 7 yields a Note, and any other id gives null.
Note* CreateNote(int32_t typeId) { return typeId == Note::TypeId ? new Note : nullptr; }

struct Primitives {
    // The defaults differ from what is stored, so a read that leaves a field alone shows up: no
    // starts true against a stored false, and the two empty strings start as "default".
    int32_t two = 0, minusOne = 0;
    bool yes = false, no = true;
    CStringA ab, empty = "default", ansi;
    CStringW wide, emptyWide = u"default";
    CRefCountPtr<Note> note;
};

void Read(KvMemoryArchive& archive, Primitives& p)
{
    archive.ReadValue(p.two).ReadValue(p.minusOne).ReadValue(p.yes).ReadValue(p.no);
    archive.ReadString(p.ab).ReadString(p.empty).ReadString(p.ansi);
    archive.ReadWideString(p.wide).ReadWideString(p.emptyWide);
    // ReadObject reads a type id and builds the object through CreateNote; an unknown id puts the
    // archive in the failed state (see TypedReads).
    p.note = archive.ReadObject<Note>(CreateNote);
}

const CStringW kWide(u"Zo\u00EB\U0001F600");

}  // namespace

TEST(KvMemoryArchive, PrimitivesWriteTheGoldenBytesAndReadBack)
{
    Note note;
    note.text = "x";
    KvMemoryArchive archive;
    // Each WriteInt and WriteBool emits a four-byte size and then the value, so these four take 8,
    // 8, 5 and 5 bytes.
    archive.WriteInt(2).WriteInt(-1).WriteBool(true).WriteBool(false);
    archive.WriteString("ab").WriteString("").WriteString("\xB3\xB9");
    archive.WriteWideString(kWide).WriteWideString(CStringW());
    archive.WriteObject(note);
    // The output is compared byte for byte against the stored fixture, so any change to the format
    // shows here first.
    EXPECT_EQ(Content(archive), ReadFixture("archive-primitives.bin"));

    // Rewind moves only the position; the written bytes stay as the data to read.
    archive.Rewind();
    Primitives p;
    Read(archive, p);
    EXPECT_EQ(p.two, 2);
    EXPECT_EQ(p.minusOne, -1);
    EXPECT_TRUE(p.yes);
    EXPECT_FALSE(p.no);
    EXPECT_EQ(p.ab, "ab");
    EXPECT_EQ(p.empty, "default");  // an empty stored text never overwrites
    EXPECT_EQ(p.ansi, "\xB3\xB9");
    EXPECT_EQ(p.wide, kWide);
    EXPECT_EQ(p.emptyWide, CStringW(u"default"));
    ASSERT_FALSE(p.note.IsNull());
    EXPECT_EQ(p.note->text, "x");
    // All bytes were consumed and no read failed.
    EXPECT_TRUE(archive.IsAtEnd());
    EXPECT_FALSE(archive.IsFailed());
}

TEST(KvMemoryArchive, ReadEdgeCases)
{
    // consumed is the position after the single read: how far a read moves on each kind of bad
    // input is checked as well as the value.
    struct Case {
        const char* what;
        Bytes bytes;
        std::function<std::string(KvMemoryArchive&)> read;
        std::string expected;
        DWORD consumed;
    };
    // Starts from "keep", so a read that leaves the string alone can be told apart from one that
    // stores an empty text.
    auto readString = [](KvMemoryArchive& a) {
        CStringA s("keep");
        a.ReadString(s);
        return std::string(s);
    };
    auto readWide = [](KvMemoryArchive& a) {
        CStringW s(u"keep");
        a.ReadWideString(s);
        return std::string(CStringA(s));
    };
    // Takes the starting value, so a read that writes only some of the bytes, or none, shows in
    // the result.
    auto readInt = [](int32_t initial) {
        return [initial](KvMemoryArchive& a) {
            int32_t v = initial;
            a.ReadValue(v);
            return std::to_string(v);
        };
    };
    auto readBool = [](bool initial) {
        return [initial](KvMemoryArchive& a) {
            bool v = initial;
            a.ReadValue(v);
            return std::string(v ? "true" : "false");
        };
    };
    // String images are a marker byte of 1, a four-byte length and the bytes. A marker other than
    // 1 costs one byte. A length that doesn't fit the rest is consumed but keeps the text. A zero
    // inside the text ends it, though the full stored length is still consumed. Int and flag
    // images are a four-byte size and the value: an unusable or cut-off size leaves the value, and
    // a size too wide for the type is skipped only when its bytes are all there.
    const Case cases[] = {
        {"empty stored text", {1, 0, 0, 0, 0}, readString, "keep", 5},
        {"wrong marker", {0, 2, 0, 0, 0, 'a', 'b'}, readString, "keep", 1},
        {"cut at zero", {1, 3, 0, 0, 0, 'a', 0, 'b'}, readString, "a", 8},
        {"leading zero", {1, 2, 0, 0, 0, 0, 'b'}, readString, "", 7},
        {"longer than data", {1, 5, 0, 0, 0, 'a', 'b'}, readString, "keep", 5},
        {"negative length", {1, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}, readString, "keep", 5},
        {"length cut off", {1, 2, 0}, readString, "keep", 1},
        {"nothing", {}, readString, "keep", 0},
        {"wide", {1, 2, 0, 0, 0, 'A', 0, 0x42, 0x01}, readWide, "A\xB3", 9},
        {"wide cut at zero", {1, 2, 0, 0, 0, 0, 0, 'A', 0}, readWide, "", 9},
        // 0x7FFFFFFF units are 2^32 - 2 bytes: checked in 64 bits.
        {"wide huge", {1, 0xFF, 0xFF, 0xFF, 0x7F, 'A', 0}, readWide, "keep", 5},
        {"wide odd bytes", {1, 1, 0, 0, 0, 'A'}, readWide, "keep", 5},
        {"int size 1", {1, 0, 0, 0, 5}, readInt(0), "5", 5},
        {"int size 1 keeps high bytes", {1, 0, 0, 0, 5}, readInt(-1), std::to_string(int32_t(0xFFFFFF05)), 5},
        {"int size 2", {2, 0, 0, 0, 0x34, 0x12}, readInt(0), "4660", 6},
        {"int size 0", {0, 0, 0, 0, 9}, readInt(3), "3", 4},
        {"int negative size", {0xFC, 0xFF, 0xFF, 0xFF, 9}, readInt(3), "3", 4},
        {"int too wide is skipped", {8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, readInt(3), "3", 12},
        {"int too wide, cut off", {8, 0, 0, 0, 1, 2}, readInt(3), "3", 4},
        {"int value cut off", {4, 0, 0, 0, 1, 2}, readInt(3), "3", 4},
        {"int size cut off", {4, 0}, readInt(3), "3", 0},
        {"flag any non-zero byte", {1, 0, 0, 0, 2}, readBool(false), "true", 5},
        {"flag zero", {1, 0, 0, 0, 0}, readBool(true), "false", 5},
        {"flag too wide is skipped", {4, 0, 0, 0, 1, 0, 0, 0}, readBool(false), "false", 8},
        {"flag value cut off", {1, 0, 0, 0}, readBool(true), "true", 4},
    };
    // A fresh archive per case, so a failed state can't carry into the next case.
    for (const auto& c : cases) {
        KvMemoryArchive archive;
        Load(archive, c.bytes);
        EXPECT_EQ(c.read(archive), c.expected) << c.what;
        EXPECT_EQ(archive.GetPosition(), c.consumed) << c.what;
    }
}

TEST(KvMemoryArchive, TypedReads)
{
    KvMemoryArchive archive;
    archive.WriteInt(99).WriteInt(1);
    archive.Rewind();
    // 99 is no known type, so nothing is built and the 1 written after it stays unread.
    EXPECT_TRUE(archive.ReadObject<Note>(CreateNote).IsNull());
    EXPECT_EQ(archive.GetPosition(), 8u);  // the id alone
    // Out of step from here: every later read fails.
    EXPECT_TRUE(archive.IsFailed());
    // IsAtEnd reports true once the archive has failed, even with 8 bytes left, and that is what
    // ends loops such as LoadList's.
    EXPECT_TRUE(archive.IsAtEnd());
    int32_t value = 5;
    archive.ReadValue(value);
    EXPECT_EQ(value, 5);

    // At the end of the data there is simply nothing.
    archive.Free();
    // On empty data ReadObject gives null without setting the failed state.
    EXPECT_TRUE(archive.ReadObject<Note>(CreateNote).IsNull());
    EXPECT_FALSE(archive.IsFailed());
}

namespace {

// A list as the rule engine stores one: version, count, typed records. The
// loop stops where the data does, whatever the stored count says.
std::vector<CRefCountPtr<Note>> LoadList(KvMemoryArchive& archive)
{
    std::vector<CRefCountPtr<Note>> list;
    int32_t version = 0, count = 0;
    archive.ReadValue(version).ReadValue(count);
    // With a count of 0x7FFFFFFF and three stored notes, three are read before the data ends.
    // After an unknown type the failed archive reports at end, which also ends the loop.
    for (int32_t i = 0; i < count && !archive.IsAtEnd(); ++i)
        if (auto note = archive.ReadObject<Note>(CreateNote))
            list.push_back(note);
    return list;
}

// The offsets below rely on this layout: the version int at 0 (value at 4), the count at 8 (value
// at 12), then the first note's type id at 16 (value at 20), its version at 24 and its text as a
// marker at 32 and a length at 33.
Bytes ListImage(int32_t count, int notes)
{
    KvMemoryArchive archive;
    archive.WriteInt(1).WriteInt(count);
    Note note;
    note.text = "pattern";
    for (int i = 0; i < notes; ++i)
        archive.WriteObject(note);
    return Content(archive);
}

// Writes v least significant byte first, matching the archive's little-endian ints.
void PutInt(Bytes& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<BYTE>(v >> (8 * i));
}

}  // namespace

TEST(KvMemoryArchive, DamagedImagesLoadSafely)
{
    std::vector<std::pair<std::string, Bytes>> images;
    const Bytes valid = ReadFixture("archive-primitives.bin");
    // Takes every prefix, from empty to whole, so each field is cut off at each of its bytes.
    for (size_t n = 0; n <= valid.size(); ++n)
        images.emplace_back("primitives prefix " + std::to_string(n), Bytes(valid.begin(), valid.begin() + n));
    const Bytes list = ListImage(3, 3);
    for (size_t n = 0; n <= list.size(); ++n)
        images.emplace_back("list prefix " + std::to_string(n), Bytes(list.begin(), list.begin() + n));

    Bytes hugeCount = ListImage(3, 3);
    PutInt(hugeCount, 12, 0x7FFFFFFF);
    images.emplace_back("huge count", hugeCount);
    Bytes hugeText = ListImage(1, 1);
    PutInt(hugeText, 33, 0x7FFFFFFF);  // the note's text length
    images.emplace_back("huge text length", hugeText);
    Bytes unknownType = ListImage(3, 3);
    PutInt(unknownType, 20, 1234);  // first record's type id
    images.emplace_back("unknown type", unknownType);
    Bytes hugeSize = ListImage(3, 3);
    PutInt(hugeSize, 8, 0x7FFFFFF0);  // the count's size field
    images.emplace_back("huge int size", hugeSize);

    // Each image goes through both readers: Primitives first, then the list reader from the start
    // again.
    for (const auto& [what, bytes] : images) {
        KvMemoryArchive archive;
        Load(archive, bytes);
        // Tracking starts only after Load, because the archive's own copy of the image can round
        // up to 256 bytes or more.
        g_largestAllocation = 0;
        g_trackAllocations = true;
        Primitives p;
        Read(archive, p);
        archive.Rewind();
        const auto notes = LoadList(archive);
        g_trackAllocations = false;
        // The bound is the image's size, with a 64-byte floor for small allocations that don't
        // depend on the data. A length or count taken from the image and allocated up front, such
        // as 0x7FFFFFFF at offset 33, would break it.
        EXPECT_LE(g_largestAllocation.load(), std::max<size_t>(bytes.size(), 64)) << what;
        EXPECT_LE(notes.size(), 3u) << what;
    }

    KvMemoryArchive archive;
    Load(archive, unknownType);
    // The type id 1234 at offset 20 fails the first record, and the failed archive reports at end,
    // so no later record is read.
    EXPECT_TRUE(LoadList(archive).empty());
    EXPECT_TRUE(archive.IsFailed());
    Load(archive, hugeCount);
    // The count of 0x7FFFFFFF at offset 12 is taken as given, but the loop stops at the end of the
    // data after the three stored notes.
    EXPECT_EQ(LoadList(archive).size(), 3u);
}

TEST(KvMemoryBuffer, GrowthRule)
{
    KvMemoryBuffer buffer;
    const Bytes bytes(600, 0xAB);
    buffer.Write(bytes.data(), 1);
    // A small first write gets 256 bytes of room.
    EXPECT_EQ(buffer.GetCapacity(), 256u);
    buffer.Write(bytes.data(), 254);  // 255 of 256: still room
    EXPECT_EQ(buffer.GetCapacity(), 256u);
    buffer.Write(bytes.data(), 1);  // an exact fit grows too
    // Growth doubles the capacity here, from 256 to 512.
    EXPECT_EQ(buffer.GetCapacity(), 512u);

    KvMemoryBuffer big;
    big.Write(bytes.data(), 300);
    // A first write larger than 256 bytes gets exactly its own size as capacity.
    EXPECT_EQ(big.GetCapacity(), 300u);
    EXPECT_EQ(big.GetSize(), 300u);

    // Writing after a rewind overwrites; the size stays.
    big.Rewind();
    big.Write("xy", 2);
    EXPECT_EQ(big.GetSize(), 300u);
    EXPECT_EQ(big.GetData()[0], 'x');
    BYTE out[2];
    big.SetPosition(299);
    EXPECT_FALSE(big.Read(out, 2));  // all or nothing
    // A failed Read leaves the position where it was.
    EXPECT_EQ(big.GetPosition(), 299u);
}

TEST(KvMemoryBuffer, SaveAndLoadFiles)
{
    // The process id keeps concurrent runs of the test from sharing a folder.
    const fs::path folder = fs::temp_directory_path() / ("kvbase-buffer-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string file = (folder / "settings.dat").string();

    KvMemoryArchive archive;
    archive.WriteInt(2);
    archive.SetPosition(4);  // bytes 0..size-1 are saved, whatever the position
    ASSERT_TRUE(archive.SaveToFile(file.c_str()));
    std::ifstream in(file, std::ios::binary);
    // The file holds just the 8 bytes of WriteInt(2).
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), ReadFixture("int2.bin"));

    KvMemoryArchive loaded;
    ASSERT_TRUE(loaded.LoadFromFile(file.c_str()));
    int32_t version = 0;
    loaded.ReadValue(version);
    EXPECT_EQ(version, 2);

    std::ofstream(folder / "empty.dat").close();
    EXPECT_FALSE(loaded.LoadFromFile((folder / "empty.dat").string().c_str()));
    // A failed load leaves the buffer empty, with no storage.
    EXPECT_EQ(loaded.GetSize(), 0u);
    EXPECT_EQ(loaded.GetData(), nullptr);
    EXPECT_FALSE(loaded.LoadFromFile((folder / "missing.dat").string().c_str()));
    // The cause of a failed load is left in GetLastError.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Saving fails when the folder doesn't exist, because SaveToFile doesn't create it.
    EXPECT_FALSE(archive.SaveToFile((folder / "no" / "such" / "folder").string().c_str()));
    fs::remove_all(folder);
}
