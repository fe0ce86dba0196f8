/*
 * Checks a Qt binary resource image from end to end and only then registers it with Qt under a
 * root of its own. CheckRccImage tests the header, the three section offsets and every tree node
 * reachable from the root folder. KvRccImage::Load reads the file, runs the check, keeps the bytes
 * in m_image and registers that buffer. Unload unregisters with the same buffer and root before
 * dropping the bytes, so the image must stay untouched while it is registered.
 */
#include "libraries/kvui/KvRccImage.h"

#include <QFile>
#include <QResource>
#include <QtEndian>
#include <atomic>
#include <vector>

namespace {

// Layout of a resource image: a header ("qres", version, the offsets of the
// tree, the payloads and the names, and from version 3 file flags), then
// tree nodes of 14 bytes (22 from version 2) with node 0 the root folder.
constexpr quint16 kFlagCompressed = 0x01;
constexpr quint16 kFlagDirectory = 0x02;
constexpr quint16 kFlagCompressedZstd = 0x04;

class Reader {
public:
    explicit Reader(const QByteArray& image)
        : m_data(reinterpret_cast<const uchar*>(image.constData())), m_size(static_cast<quint64>(image.size()))
    {
    }

    // Written as length <= size - offset so that a large offset plus length cannot wrap around;
    // the first test keeps the subtraction from going below zero.
    bool Has(quint64 offset, quint64 length) const { return offset <= m_size && length <= m_size - offset; }
    quint16 U16(quint64 offset) const { return qFromBigEndian<quint16>(m_data + offset); }
    quint32 U32(quint64 offset) const { return qFromBigEndian<quint32>(m_data + offset); }
    quint64 Size() const { return m_size; }

private:
    const uchar* m_data;
    quint64 m_size;
};

bool Fail(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

}  // namespace

bool CheckRccImage(const QByteArray& image, QString* why)
{
    const Reader r(image);
    if (!r.Has(0, 20) || !image.startsWith("qres"))
        return Fail(why, "not a resource file");
    const quint32 version = r.U32(4);
    if (version < 1 || version > 3)
        return Fail(why, QString("unknown resource file version %1").arg(version));
    // Version 3 adds a 32-bit flags word at offset 20, so its header is 24 bytes.
    const quint64 header = version >= 3 ? 24 : 20;
    if (!r.Has(0, header))
        return Fail(why, "header cut short");
    const quint64 tree = r.U32(8);
    const quint64 payloads = r.U32(12);
    const quint64 names = r.U32(16);
    if (version >= 3 && (r.U32(20) & ~quint32(kFlagCompressed | kFlagCompressedZstd)))
        return Fail(why, "unknown file flags");
    for (quint64 offset : {tree, payloads, names})
        if (offset < header || offset >= r.Size())
            return Fail(why, "section offset outside the file");

    const quint64 nodeSize = version >= 2 ? 22 : 14;
    // Counts whole nodes only: in a version 2 image of 1000 bytes with the tree at 100, (1000 -
    // 100) / 22 gives 40 nodes, and the last 20 bytes are never read as a node.
    const quint64 nodeCount = (r.Size() - tree) / nodeSize;
    if (nodeCount == 0)
        return Fail(why, "no root folder");

    // Children always follow their folder, so walking forward from the root
    // visits each node once and cannot loop.
    std::vector<bool> seen(nodeCount, false);
    std::vector<quint64> pending{0};
    seen[0] = true;
    while (!pending.empty()) {
        const quint64 node = pending.back();
        pending.pop_back();
        const quint64 at = tree + node * nodeSize;
        const quint16 flags = r.U16(at + 4);
        if (node == 0 && !(flags & kFlagDirectory))
            return Fail(why, "the root is not a folder");
        if (node != 0) {
            const quint64 name = names + r.U32(at);
            // A name record has 6 bytes of header whose first two hold a count of UTF-16 units,
            // and those 2-byte units must also fit.
            if (!r.Has(name, 6) || !r.Has(name + 6, quint64(r.U16(name)) * 2))
                return Fail(why, QString("name of entry %1 outside the file").arg(node));
        }
        if (flags & kFlagDirectory) {
            const quint64 count = r.U32(at + 6);
            const quint64 first = r.U32(at + 10);
            // first must come after this folder, which keeps the walk moving forward, and count >
            // nodeCount - first avoids overflowing first + count; with 40 nodes, first 35 and
            // count 6, the test 6 > 5 fails the image.
            if (count > 0x7fffffff || (count > 0 && (first <= node || first >= nodeCount || count > nodeCount - first)))
                return Fail(why, QString("children of folder %1 outside the file").arg(node));
            for (quint64 child = first; child < first + count; ++child) {
                // Refusing a child claimed twice also keeps pending from growing past the node
                // count.
                if (seen[child])
                    return Fail(why, QString("entry %1 belongs to two folders").arg(child));
                seen[child] = true;
                pending.push_back(child);
            }
            continue;
        }
        const quint64 data = payloads + r.U32(at + 10);
        // A file's payload is a 32-bit length followed by that many bytes.
        if (!r.Has(data, 4) || !r.Has(data + 4, r.U32(data)))
            return Fail(why, QString("content of entry %1 outside the file").arg(node));
    }
    return true;
}

KvRccImage::~KvRccImage() { Unload(); }

bool KvRccImage::Load(const QString& path)
{
    Unload();
    m_error.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QString("Cannot read resource module '%1': %2").arg(path, file.errorString());
        return false;
    }
    QByteArray image = file.readAll();
    QString why;
    if (!CheckRccImage(image, &why)) {
        m_error = QString("Resource module '%1' is damaged: %2").arg(path, why);
        return false;
    }
    // A new number for each load, so two modules, or one module loaded again, do not share a root.
    static std::atomic<int> counter{0};
    const QString root = QString("/kvmodule/%1").arg(++counter);
    // Moved into the member before registering because Qt reads registered data in place, so the
    // pointer handed over must be the one kept.
    m_image = std::move(image);
    if (!QResource::registerResource(reinterpret_cast<const uchar*>(m_image.constData()), root)) {
        m_error = QString("Resource module '%1' could not be registered").arg(path);
        m_image.clear();
        return false;
    }
    m_root = root;
    return true;
}

void KvRccImage::Unload()
{
    if (!m_root.isEmpty())
        QResource::unregisterResource(reinterpret_cast<const uchar*>(m_image.constData()), m_root);
    m_root.clear();
    m_image.clear();
}
