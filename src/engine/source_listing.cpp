#include "engine/source_listing.h"

#include "engine/media_types.h"
#include "platform/byte_path.h"

#include <QSet>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

unsigned char Folded(char c)
{
    return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

// <0, 0 or >0 as `a` sorts before, with or after `b` in natural order, ties left.
int NaturalCompare(QByteArrayView a, QByteArrayView b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // A number's value: its digits without the leading zeros, the longer the larger.
            while (i < a.size() && a[i] == '0')
                ++i;
            while (j < b.size() && b[j] == '0')
                ++j;
            qsizetype ei = i, ej = j;
            while (ei < a.size() && IsDigit(a[ei]))
                ++ei;
            while (ej < b.size() && IsDigit(b[ej]))
                ++ej;
            if (ei - i != ej - j)
                return ei - i < ej - j ? -1 : 1;
            if (const int c = std::memcmp(a.data() + i, b.data() + j, size_t(ei - i)); c != 0)
                return c;
            i = ei;
            j = ej;
            continue;
        }
        const unsigned char ca = Folded(a[i]), cb = Folded(b[j]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

struct FolderId
{
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FolderId&) const = default;
};

std::optional<FolderId> IdOf(const QByteArray& path)
{
    struct stat st
    {
    };
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return FolderId{st.st_dev, st.st_ino};
}

// One given folder's tree, listed depth first.
class TreeLister
{
public:
    TreeLister(const OutputChoice& output, SourceListing& listing, QSet<QByteArray>& seen)
        : m_output(output), m_listing(listing), m_seen(seen)
    {
    }

    // Appends the media files below `root` that are not listed yet; false when there was none
    // at all.
    bool List(const QByteArray& root)
    {
        m_found = false;
        m_skip.clear();
        m_ancestors.clear();
        const QByteArray rootName = platform::LastComponent(root);
        if (const QByteArray shared = SharedOutputFolder(m_output); !shared.isEmpty()) {
            // The outputs of this tree go to <shared>/<root's name>/...; both are skipped
            // when they lie inside the tree.
            AddSkip(shared);
            if (!rootName.isEmpty())
                AddSkip(platform::JoinPath(shared, rootName));
        }
        ListFolder(root, rootName, true);
        return m_found;
    }

private:
    void AddSkip(const QByteArray& path)
    {
        if (const std::optional<FolderId> id = IdOf(path))
            m_skip.push_back(*id);
    }

    bool Skipped(const FolderId& id) const
    {
        return std::find(m_skip.begin(), m_skip.end(), id) != m_skip.end() ||
               std::find(m_ancestors.begin(), m_ancestors.end(), id) != m_ancestors.end();
    }

    void ListFolder(const QByteArray& path, const QByteArray& treeFolder, bool root)
    {
        // Below the given folder a folder is opened only as itself: a symbolic link put in
        // its place after it was listed is not followed either.
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (root ? 0 : O_NOFOLLOW);
        const int fd = ::open(path.constData(), flags);
        if (fd < 0)
            return;
        struct stat st
        {
        };
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return;
        }
        const FolderId id{st.st_dev, st.st_ino};
        // The given folder is taken even when it is an output folder: the user named it.
        if (!root && Skipped(id)) {
            ::close(fd);
            return;
        }
        // The output sub-folder of this folder's files (SameFolder), when it exists already.
        if (m_output.mode == SaveFolderMode::SameFolder && !m_output.folder.isEmpty())
            AddSkip(platform::JoinPath(path, platform::PathBytes(m_output.folder)));

        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            ::close(fd);
            return;
        }
        std::vector<QByteArray> files, folders;
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (name[0] == '.') // hidden, and "." and ".."
                continue;
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                // Some file systems do not tell the type while listing.
                struct stat entrySt
                {
                };
                if (::fstatat(fd, name, &entrySt, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(entrySt.st_mode)   ? DT_DIR
                       : S_ISREG(entrySt.st_mode) ? DT_REG
                       : S_ISLNK(entrySt.st_mode) ? DT_LNK
                                                  : DT_UNKNOWN;
            }
            if (type == DT_DIR) {
                folders.emplace_back(name);
            } else if (type == DT_REG || type == DT_LNK) {
                if (!IsMediaFileName(name))
                    continue;
                struct stat target
                {
                };
                // A link counts as the file it leads to; a link to a folder, to a FIFO or to
                // nothing is not a source.
                if (type == DT_LNK &&
                    (::fstatat(fd, name, &target, 0) != 0 || !S_ISREG(target.st_mode)))
                    continue;
                files.emplace_back(name);
            }
        }
        ::closedir(dir); // closes fd

        const auto natural = [](const QByteArray& a, const QByteArray& b) {
            return NaturalLess(a, b);
        };
        std::sort(files.begin(), files.end(), natural);
        std::sort(folders.begin(), folders.end(), natural);
        m_found = m_found || !files.empty();
        for (const QByteArray& name : files) {
            SourceFile file{platform::JoinPath(path, name), treeFolder};
            if (!m_seen.contains(file.path)) {
                m_seen.insert(file.path);
                m_listing.files.append(std::move(file));
            }
        }
        m_ancestors.push_back(id);
        for (const QByteArray& name : folders)
            ListFolder(platform::JoinPath(path, name),
                       treeFolder.isEmpty() ? name : platform::JoinPath(treeFolder, name), false);
        m_ancestors.pop_back();
    }

    const OutputChoice& m_output;
    SourceListing& m_listing;
    QSet<QByteArray>& m_seen;
    std::vector<FolderId> m_skip;      // output folders of the tree, by identity
    std::vector<FolderId> m_ancestors; // the folders above the one listed (a bind mount loop)
    bool m_found = false;
};

} // namespace

bool NaturalLess(QByteArrayView a, QByteArrayView b)
{
    if (const int c = NaturalCompare(a, b); c != 0)
        return c < 0;
    const qsizetype common = std::min(a.size(), b.size());
    if (const int c = std::memcmp(a.data(), b.data(), size_t(common)); c != 0)
        return c < 0;
    return a.size() < b.size();
}

SourceListing ListSources(const QList<QByteArray>& given, const OutputChoice& output)
{
    SourceListing listing;
    QSet<QByteArray> seen;
    TreeLister lister(output, listing, seen);
    for (const QByteArray& raw : given) {
        if (platform::KindOf(raw) != platform::FileKind::Folder) {
            if (!seen.contains(raw)) {
                seen.insert(raw);
                listing.files.append({raw, QByteArray()});
            }
            continue;
        }
        const QByteArray folder = platform::StripTrailingSlashes(raw);
        if (!lister.List(folder))
            listing.foldersWithoutMedia.append(folder);
    }
    return listing;
}
