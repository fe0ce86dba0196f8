/*
 * Serves directory requests from one LDIF file, loaded again whenever its stamp on disk changes.
 * Current builds an immutable Snapshot under the mutex and hands out a shared pointer, so each
 * request works on one version of the file while another request may load a new one. Search parses
 * the filter and the base, checks that the base exists, and walks the entries in file order. It
 * tests scope and filter for each entry and copies the requested attributes.
 */
#include "platform/adsi/LdifBackend.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "platform/adsi/AttributeTypes.h"
#include "platform/adsi/FilterEvaluator.h"
#include "platform/adsi/LdapDn.h"
#include "platform/adsi/LdifReader.h"
#include "platform/fs/FileStamp.h"

namespace Adsi {

// The error is kept with the snapshot, so a damaged file fails every call until its stamp changes.
struct LdifBackend::Snapshot {
    Platform::FileStamp stamp;  // the file's version on disk

    DirectoryStatus status;  // a damaged or missing file: why
    std::vector<DirectoryEntry> entries;
    // names[i] and entries[i] describe the same entry, and byName maps each name's Key to that
    // index.
    std::vector<LdapDn> names;  // parsed entry names, same order
    std::unordered_map<std::string, size_t> byName;
};

namespace {

DirectoryStatus FileError(const std::string& path, const std::string& why)
{
    return DirectoryStatus::Error(HRESULT_FROM_WIN32(ERROR_DS_UNAVAILABLE), "Directory file '" + path + "': " + why);
}

}  // namespace

LdifBackend::LdifBackend(LdifBackendOptions options) : m_options(std::move(options)) {}

LdifBackend::~LdifBackend() = default;

DirectoryStatus LdifBackend::Current(std::shared_ptr<const Snapshot>& snapshot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    struct stat info {};
    if (stat(m_options.file.c_str(), &info) != 0) {
        // Dropping the snapshot makes the next successful stat read the file again, even with an
        // unchanged stamp.
        m_snapshot.reset();
        return FileError(m_options.file, std::strerror(errno));
    }
    if (!m_snapshot || m_snapshot->stamp != Platform::FileStampOf(info)) {
        auto fresh = std::make_shared<Snapshot>();
        fresh->stamp = Platform::FileStampOf(info);
        std::ifstream in(m_options.file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        std::optional<std::vector<LdifRecord>> records;
        // A file that is not a regular file, such as a directory, counts as unreadable.
        if (!S_ISREG(info.st_mode) || !in.good())
            fresh->status = FileError(m_options.file, "cannot be read");
        else if (!(records = ReadLdif(text.str(), error)))
            fresh->status = FileError(m_options.file, error);
        else if (records->empty())  // cut short or emptied: not a directory without users
            fresh->status = FileError(m_options.file, "holds no entry");
        // Runs only when the records were read. An empty record list leaves nothing to add.
        for (size_t i = 0; records && i < records->size(); ++i) {
            LdifRecord& record = (*records)[i];
            LdapDn name = *LdapDn::Parse(record.entry.dn);
            // Names collide in compare form, so "CN=A,DC=x" and "cn=a,dc=x" count as the same
            // entry.
            if (!fresh->byName.emplace(name.Key(), fresh->entries.size()).second) {
                fresh->status = FileError(m_options.file, "line " + std::to_string(record.line) +
                                                              ": second entry named '" + record.entry.dn + "'");
                // One duplicate rejects the whole file, not just the second entry.
                fresh->entries.clear();
                fresh->names.clear();
                fresh->byName.clear();
                break;
            }
            fresh->entries.push_back(std::move(record.entry));
            fresh->names.push_back(std::move(name));
        }
        m_snapshot = std::move(fresh);
    }
    // The copy keeps this version alive for the caller after the lock is released, even if a later
    // call replaces it.
    snapshot = m_snapshot;
    return snapshot->status;
}

DirectoryStatus LdifBackend::Current(Provider provider, std::shared_ptr<const Snapshot>& snapshot)
{
    if (provider == Provider::GlobalCatalog && !m_options.globalCatalog)
        return DirectoryStatus::Error(HRESULT_FROM_WIN32(ERROR_DS_SERVER_DOWN),
                                      "The global catalog is switched off for the directory file.");
    return Current(snapshot);
}

DirectoryStatus LdifBackend::Connect(Provider provider)
{
    std::shared_ptr<const Snapshot> snapshot;
    return Current(provider, snapshot);
}

// The global catalog root and a configured base DN come from the options without reading the file.
// Otherwise the root is the file's first entry.
DirectoryStatus LdifBackend::GetSearchRoot(Provider provider, std::string& dn)
{
    dn.clear();
    if (provider == Provider::GlobalCatalog) {
        dn = m_options.gcBaseDn;
        return {};
    }
    if (!m_options.baseDn.empty()) {
        dn = m_options.baseDn;
        return {};
    }
    std::shared_ptr<const Snapshot> snapshot;
    DirectoryStatus status = Current(snapshot);
    if (status.Failed())
        return status;
    if (!snapshot->entries.empty())
        dn = snapshot->entries.front().dn;
    return {};
}

DirectoryStatus LdifBackend::Search(Provider provider, const SearchRequest& request,
                                    std::vector<DirectoryEntry>& entries)
{
    entries.clear();
    std::shared_ptr<const Snapshot> snapshot;
    const DirectoryStatus status = Current(provider, snapshot);
    if (status.Failed())
        return status;

    std::string error;
    const std::optional<LdapFilter> filter = ParseLdapFilter(request.filter, error);
    if (!filter)
        return DirectoryStatus::Error(HRESULT_FROM_WIN32(ERROR_DS_FILTER_UNKNOWN), error);
    const std::optional<LdapDn> base = LdapDn::Parse(request.base);
    if (!base)
        return DirectoryStatus::Error(HRESULT_FROM_WIN32(ERROR_DS_INVALID_DN_SYNTAX),
                                      "invalid search base '" + request.base + "'");
    // The empty base, the root, needs no entry. Any other base must be an entry in the file.
    if (!base->IsEmpty() && !snapshot->byName.count(base->Key()))
        return DirectoryStatus::Error(HRESULT_FROM_WIN32(ERROR_DS_NO_SUCH_OBJECT),
                                      "no entry named '" + request.base + "'");

    for (size_t i = 0; i < snapshot->entries.size(); ++i) {
        const LdapDn& name = snapshot->names[i];
        // A Base search on the root finds nothing. OneLevel leaves out the base itself, while
        // Subtree includes it.
        const bool inScope = request.scope == SearchScope::Base       ? name == *base && !base->IsEmpty()
                             : request.scope == SearchScope::OneLevel ? name.IsChildOf(*base)
                                                                      : name.IsWithin(*base);
        const DirectoryEntry& stored = snapshot->entries[i];
        if (!inScope || !MatchesFilter(*filter, stored))
            continue;
        DirectoryEntry found;
        found.dn = stored.dn;
        for (const DirectoryAttribute& attribute : stored.attributes) {
            // Requested names are matched with IsSameAttribute, not by plain byte comparison.
            bool wanted = request.allAttributes;
            for (size_t k = 0; !wanted && k < request.attributes.size(); ++k)
                wanted = IsSameAttribute(attribute.name, request.attributes[k]);
            if (wanted)
                found.attributes.push_back(attribute);
        }
        entries.push_back(std::move(found));
        // A limit of 0 means no limit. With 2, the walk stops after the second match and the
        // search still succeeds.
        if (request.sizeLimit && entries.size() >= request.sizeLimit)
            break;
    }
    return {};
}

DirectoryStatus LdifBackend::GetDomainDnsName(std::string& name)
{
    return DomainDnsNameOf(*this, m_options.domainDnsName, name);
}

// The provider plays no part. The result is true only when the domain name can be found and equals
// `server`, with A-Z folded.
bool LdifBackend::IsKnownServer(Provider /*provider*/, std::string_view server)
{
    std::string domain;
    return !GetDomainDnsName(domain).Failed() && EqualsNoCase(domain, server);
}

}  // namespace Adsi
