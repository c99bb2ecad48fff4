// A drop's text/uri-list read into paths as bytes.
#include "engine/qt_print.h"
#include "platform/uri_list.h"

#include <gtest/gtest.h>

namespace {

TEST(LocalPathsFromUriList, GivesTheBytesOfEachFileInOrder)
{
    const struct
    {
        const char* name;
        QByteArray list;
        // One entry that is not a file URI refuses the whole list, the files beside it included.
        // An empty list is a success with no paths.
        bool ok;
        // Bytes rather than QString, since a file name may hold FF or FE, which are not valid
        // UTF-8 and would be lost on the way through text.
        QList<QByteArray> paths;
    } cases[] = {
        {"two files, CRLF",
         "file:///a/b.mp4\r\nfile:///c%20d.mkv\r\n",
         true,
         {"/a/b.mp4", "/c d.mkv"}},
        {"bare LF, no final line end, blanks around",
         "  file:///a\nfile:///b  ",
         true,
         {"/a", "/b"}},
        {"comments and empty lines", "# from somewhere\r\n\r\nfile:///a\r\n", true, {"/a"}},
        {"bytes that are not UTF-8", "file:///v/bad%FF%FE.mp4", true, {"/v/bad\xff\xfe.mp4"}},
        {"raw bytes left as they are",
         "file:///v/\xe6\x97\xa5\xff.mp4",
         true,
         {"/v/\xe6\x97\xa5\xff.mp4"}},
        {"UTF-8 encoded", "file:///%E5%8B%95%E7%94%BB.mp4", true, {"/動画.mp4"}},
        {"markers and a percent sign",
         "file:///x%3C%25Title%25%3E%2525.mp4",
         true,
         {"/x<%Title%>%25.mp4"}},
        {"'+' is no blank", "file:///a+b.mp4", true, {"/a+b.mp4"}},
        {"trailing slashes of a folder",
         "file:///v/dir/\r\nfile:///v/dir2//",
         true,
         {"/v/dir", "/v/dir2"}},
        {"the root stays", "file:///", true, {"/"}},
        {"localhost and letter case", "FILE://LocalHost/a\r\nFile:/b", true, {"/a", "/b"}},
        {"another host", "file://server/share/a", true, {"//server/share/a"}},
        {"query and fragment", "file:///a%3Fb%23c?q=1#f", true, {"/a?b#c"}},
        {"an encoded slash is a slash in bytes", "file:///a%2Fb", true, {"/a/b"}},
        {"empty list", "", true, {}},
        {"a web address", "https://example.org/a.mp4", false, {}},
        {"files and a web address", "file:///a\r\nhttp://example.org/b\r\n", false, {}},
        {"not a URI", "/tmp/a.mp4", false, {}},
    };
    for (const auto& c : cases) {
        const std::optional<QList<QByteArray>> paths = platform::LocalPathsFromUriList(c.list);
        // Stops at a mismatch; the paths are compared, order included, where there is a list.
        ASSERT_EQ(paths.has_value(), c.ok) << c.name;
        if (paths) {
            EXPECT_EQ(*paths, c.paths) << c.name;
        }
    }
}

} // namespace
