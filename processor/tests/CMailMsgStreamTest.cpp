/*
 * Checks the stream that reads and writes a mail message's content through IStream. SetUp makes a
 * real CMailMsg holding the ten bytes "0123456789" and opens a stream on it. Each test then drives
 * seeks, reads, writes, resizing, copying and interface queries, and compares the results with the
 * message's own content. Position reads the current offset with a zero-distance relative seek.
 * Wrapped messages whose size call fails, or which lack a content buffer, show how the stream
 * copes with a message it cannot fully use. A stream made with no message shows the closed state.
 */
#include "processor/CMailMsgStream.h"

#include <gtest/gtest.h>

#include "platform/com/ComPtr.h"
#include "platform/smtpsvc/CMailMsg.h"
#include "platform/smtpsvc/tests/support/ForwardingMailMsg.h"

namespace {

// A mail message whose size cannot be read; the rest goes to a real one.
class SizeFailingMessage : public ForwardingMailMsg {
public:
    using ForwardingMailMsg::ForwardingMailMsg;
    // Every size query fails, so a stream opened over this message cannot learn the content
    // length.
    HRESULT GetContentSize(DWORD*, IMailMsgNotify*) override { return E_FAIL; }
};

// A mail message that offers only the Windows interface (no content buffer).
using PlainMessage = WithoutContentBuffer<SizeFailingMessage>;

// Builds the LARGE_INTEGER that Seek takes from a signed distance, so a case can write Move(-1)
// directly.
LARGE_INTEGER Move(LONGLONG distance)
{
    LARGE_INTEGER move{};
    move.QuadPart = distance;
    return move;
}

// Builds the ULARGE_INTEGER taken by SetSize, CopyTo and the region calls from an unsigned count.
ULARGE_INTEGER Size(ULONGLONG size)
{
    ULARGE_INTEGER value{};
    value.QuadPart = size;
    return value;
}

class CMailMsgStreamTest : public testing::Test {
protected:
    // Each test gets a fresh message and a stream over it; the ASSERTs end the test before any
    // member is used if either cannot be made.
    void SetUp() override
    {
        ASSERT_EQ(CMailMsg::CreateInstance(&m_message, &m_object), S_OK);
        m_object->SetContent("0123456789");
        // Attach adopts the returned pointer without adding a reference, so m_stream becomes its
        // owner.
        m_stream.Attach(CMailMsgStream::Create(m_message));
        ASSERT_TRUE(m_stream && m_stream->IsOpen());
    }

    // A zero move from the current spot changes nothing and reports where the stream is; the
    // result is not checked, so a failed seek reads as 0.
    ULONGLONG Position()
    {
        ULARGE_INTEGER position{};
        m_stream->Seek(Move(0), STREAM_SEEK_CUR, &position);
        return position.QuadPart;
    }

    // m_message owns the message; m_object is the same object as its concrete class, used to set
    // and read the raw content around the stream.
    CComPtr<IMailMsgProperties> m_message;
    CMailMsg* m_object = nullptr;
    CComPtr<CMailMsgStream> m_stream;
};

TEST_F(CMailMsgStreamTest, SeeksStayWithinTheContent)
{
    struct Case {
        LONGLONG move;
        DWORD origin;
        HRESULT result;
        ULONGLONG position;  // afterwards (the start position is 4)
    };
    // A seek that would land outside 0..10 fails with STG_E_WRITEFAULT and leaves the position
    // where it was. For example, 7 from the current 4 gives 11, one past the end, so it fails,
    // while 6 gives exactly 10 and succeeds. The 2^32 offset shows offsets are not cut to 32 bits.
    // Origin 7 names no seek origin, yet the call returns S_OK without moving.
    const Case cases[] = {
        {0, STREAM_SEEK_END, S_OK, 10},
        {1, STREAM_SEEK_END, STG_E_WRITEFAULT, 4},
        {-1, STREAM_SEEK_CUR, STG_E_WRITEFAULT, 4},
        {-1, STREAM_SEEK_END, STG_E_WRITEFAULT, 4},
        {6, STREAM_SEEK_CUR, S_OK, 10},
        {7, STREAM_SEEK_CUR, STG_E_WRITEFAULT, 4},
        {10, STREAM_SEEK_SET, S_OK, 10},
        {11, STREAM_SEEK_SET, STG_E_WRITEFAULT, 4},
        {0x100000000LL, STREAM_SEEK_SET, STG_E_WRITEFAULT, 4},
        {2, 7, S_OK, 4},
    };
    for (const Case& c : cases) {
        // Resetting before every case keeps a case that moved the position from shifting the start
        // of the next one.
        ASSERT_EQ(m_stream->Seek(Move(4), STREAM_SEEK_SET, nullptr), S_OK);
        EXPECT_EQ(m_stream->Seek(Move(c.move), c.origin, nullptr), c.result) << c.move << " from " << c.origin;
        EXPECT_EQ(Position(), c.position) << c.move << " from " << c.origin;
    }
}

TEST_F(CMailMsgStreamTest, ReadWriteSetSizeAndCopy)
{
    char buffer[16] = {};
    // done starts at 99, so a Read that never set it would be seen.
    ULONG done = 99;
    // A null count pointer is refused, and the position stays at 0: the next Read still returns
    // "0123".
    EXPECT_EQ(m_stream->Read(buffer, 4, nullptr), STG_E_INVALIDPOINTER);
    ASSERT_EQ(m_stream->Read(buffer, 4, &done), S_OK);
    EXPECT_EQ(std::string(buffer, done), "0123");
    // Writing at position 4 overwrites bytes 4 to 9 and goes past the old end, so 4 + 10 gives 14
    // bytes.
    ASSERT_EQ(m_stream->Write("abcdefghij", 10, &done), S_OK);
    EXPECT_EQ(done, 10u);
    EXPECT_EQ(m_object->GetContent(), "0123abcdefghij");
    STATSTG statistics{};
    ASSERT_EQ(m_stream->Stat(&statistics, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(statistics.cbSize.QuadPart, 14u);
    EXPECT_EQ(m_stream->Stat(nullptr, STATFLAG_DEFAULT), STG_E_INVALIDPOINTER);

    // Shrinking below the position pulls the position back to the end.
    ASSERT_EQ(m_stream->SetSize(Size(6)), S_OK);
    EXPECT_EQ(Position(), 6u);
    EXPECT_EQ(m_object->GetContent(), "0123ab");
    // At the end of the content a Read succeeds and reports zero bytes rather than failing.
    ASSERT_EQ(m_stream->Read(buffer, 4, &done), S_OK);
    EXPECT_EQ(done, 0u);

    CComPtr<IMailMsgProperties> target;
    CMailMsg* targetObject = nullptr;
    ASSERT_EQ(CMailMsg::CreateInstance(&target, &targetObject), S_OK);
    CComPtr<CMailMsgStream> targetStream;
    targetStream.Attach(CMailMsgStream::Create(target));
    // From position 1 of six bytes only 5 remain, so asking for 100 moves 5, and both counters
    // report the amount actually moved.
    ASSERT_EQ(m_stream->Seek(Move(1), STREAM_SEEK_SET, nullptr), S_OK);
    ULARGE_INTEGER read{}, written{};
    ASSERT_EQ(m_stream->CopyTo(targetStream, Size(100), &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 5u);
    EXPECT_EQ(written.QuadPart, 5u);
    EXPECT_EQ(targetObject->GetContent(), "123ab");
    EXPECT_EQ(m_stream->CopyTo(nullptr, Size(1), nullptr, nullptr), STG_E_INVALIDPOINTER);

    // Commit passes through to the message, whose commit counter rises to one.
    EXPECT_EQ(m_stream->Commit(STGC_DEFAULT), S_OK);
    EXPECT_EQ(m_object->GetCommitCount(), 1);
    // Revert, region locking and Clone all answer E_NOTIMPL.
    EXPECT_EQ(m_stream->Revert(), E_NOTIMPL);
    EXPECT_EQ(m_stream->LockRegion(Size(0), Size(1), LOCK_WRITE), E_NOTIMPL);
    EXPECT_EQ(m_stream->UnlockRegion(Size(0), Size(1), LOCK_WRITE), E_NOTIMPL);
    IStream* clone = nullptr;
    EXPECT_EQ(m_stream->Clone(&clone), E_NOTIMPL);
}

TEST_F(CMailMsgStreamTest, AnswersOnlyIUnknownAndIStream)
{
    void* object = nullptr;
    // ISequentialStream is refused even though IStream derives from it, and the out pointer is set
    // to null on refusal.
    EXPECT_EQ(m_stream->QueryInterface(IID_ISequentialStream, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // Both accepted interfaces give the same IStream pointer; each success adds a reference, which
    // the Release balances.
    for (const IID* iid : {&IID_IUnknown, &IID_IStream}) {
        ASSERT_EQ(m_stream->QueryInterface(*iid, &object), S_OK);
        EXPECT_EQ(object, static_cast<IStream*>(m_stream.p));
        m_stream->Release();
    }
}

TEST_F(CMailMsgStreamTest, AnUnreadableSizeGivesAnEmptyStreamThatStillTakesWrites)
{
    // The stream opens although the size is unknown and acts as empty. A Read yields nothing,
    // while a Write at 0 overwrites the start of the real content.
    SizeFailingMessage failing(m_message);
    CComPtr<CMailMsgStream> stream;
    stream.Attach(CMailMsgStream::Create(&failing));
    ASSERT_TRUE(stream->IsOpen());
    char buffer[4];
    ULONG done = 9;
    EXPECT_EQ(stream->Read(buffer, 4, &done), S_OK);
    EXPECT_EQ(done, 0u);
    ASSERT_EQ(stream->Write("xy", 2, &done), S_OK);
    STATSTG statistics{};
    stream->Stat(&statistics, STATFLAG_NONAME);
    EXPECT_EQ(statistics.cbSize.QuadPart, 2u);
    // Stat counts only the two bytes written, while the message still holds all ten.
    EXPECT_EQ(m_object->GetContent(), "xy23456789");
}

// The stream hands the content over whole as the message does, and only
// when the message does; a buffer put in ends where writing it all would.
TEST_F(CMailMsgStreamTest, PassesTheMessagesContentBufferOn)
{
    CComPtr<IContentBuffer> buffer;
    // The stream answers IContentBuffer because the real message does, and hands over the whole
    // content in one buffer.
    ASSERT_EQ(m_stream->QueryInterface(IID_IContentBuffer, reinterpret_cast<void**>(&buffer)), S_OK);
    SharedBytes content;
    ASSERT_EQ(buffer->GetContentBuffer(&content), S_OK);
    EXPECT_EQ(*content, "0123456789");
    // A new buffer replaces the content and moves both position and size to its end, 3 for "abc",
    // as if the bytes had been written from 0.
    ASSERT_EQ(buffer->SetContentBuffer(std::make_shared<const std::string>("abc")), S_OK);
    EXPECT_EQ(m_object->GetContent(), "abc");
    EXPECT_EQ(Position(), 3u);
    STATSTG statistics{};
    m_stream->Stat(&statistics, STATFLAG_NONAME);
    EXPECT_EQ(statistics.cbSize.QuadPart, 3u);

    // PlainMessage hides the content buffer, so QueryInterface refuses it and the direct call
    // returns E_NOTIMPL.
    PlainMessage plain(m_message);
    CComPtr<CMailMsgStream> stream;
    stream.Attach(CMailMsgStream::Create(&plain));
    void* object = nullptr;
    EXPECT_EQ(stream->QueryInterface(IID_IContentBuffer, &object), E_NOINTERFACE);
    EXPECT_EQ(stream->GetContentBuffer(&content), E_NOTIMPL);
}

// Create with null still gives an object, but a closed one: every content call answers
// E_UNEXPECTED, CopyTo to itself included.
TEST(CMailMsgStreamClosedTest, WithoutAMessageEveryContentCallFails)
{
    CComPtr<CMailMsgStream> stream;
    stream.Attach(CMailMsgStream::Create(nullptr));
    ASSERT_TRUE(stream);
    EXPECT_FALSE(stream->IsOpen());
    char buffer[4];
    ULONG done = 0;
    EXPECT_EQ(stream->Read(buffer, 4, &done), E_UNEXPECTED);
    EXPECT_EQ(stream->Write(buffer, 4, &done), E_UNEXPECTED);
    EXPECT_EQ(stream->Seek(Move(0), STREAM_SEEK_SET, nullptr), E_UNEXPECTED);
    EXPECT_EQ(stream->SetSize(Size(0)), E_UNEXPECTED);
    EXPECT_EQ(stream->CopyTo(stream, Size(1), nullptr, nullptr), E_UNEXPECTED);
    EXPECT_EQ(stream->Commit(STGC_DEFAULT), E_UNEXPECTED);
}

}  // namespace
