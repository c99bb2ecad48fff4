#include "catalogue/catalogue_check.h"

#include "catalogue/catalogue_file.h"
#include "platform/charset.h"
#include "platform/file_io.h"
#include "platform/ini_document.h"
#include "platform/ini_profile.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <limits>

namespace {

constexpr int kLastItemNo = 99;

// The sections the reader lists: Item0 .. Item99, names compared without regard to case as the
// reader compares them ("Item05" is never asked for).
bool IsFormatSection(const QString& name)
{
    static const QRegularExpression kFormat(QStringLiteral("^item(0|[1-9][0-9]?)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return kFormat.match(name).hasMatch();
}

bool IsWideUnicode(const QByteArray& charset)
{
    return charset.startsWith("UTF-16") || charset.startsWith("UTF-32");
}

bool IsBlank(const QByteArray& bytes, const QByteArray& charset)
{
    qsizetype start = 0;
    if (const std::optional<platform::ByteOrderMark> mark = platform::FindByteOrderMark(bytes))
        start = mark->size;
    for (qsizetype i = start; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // UTF-16 and UTF-32 blanks have NUL bytes beside them.
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' &&
            (c != '\0' || !IsWideUnicode(charset)))
            return false;
    }
    return true;
}

// A file no encoding reads whole, or one with NUL bytes that no 8-bit text has: a program, an
// image, a file saved by something else by mistake.
bool IsBinary(const platform::IniDocument& doc, const QByteArray& bytes)
{
    return !doc.IsDecodable() || (!IsWideUnicode(doc.Charset()) && bytes.contains('\0'));
}

} // namespace

CatalogueCheck CheckCatalogue(const QString& catalogPath)
{
    CatalogueCheck check;
    const auto file = platform::ReadRegularFile(QFile::encodeName(catalogPath));
    if (!file) {
        check.unusable = CatalogueUnusable{CatalogueFault::Unreadable,
                                           QString::fromStdString(file.error().message())};
        return check;
    }
    const platform::IniDocument doc = platform::IniDocument::FromBytes(file->bytes);
    QHash<QString, int> seen; // folded name -> line of its first header
    for (const platform::IniDocument::SectionHeader& header : doc.SectionHeaders()) {
        const QString folded = header.name.toCaseFolded();
        if (const auto first = seen.constFind(folded); first != seen.cend()) {
            check.skipped.append(
                {SkippedSectionKind::Repeated, header.line, header.name, first.value()});
            continue;
        }
        seen.insert(folded, header.line);
        if (!IsFormatSection(header.name))
            check.skipped.append({SkippedSectionKind::NotAFormat, header.line, header.name, 0});
    }
    if (!ReadCatalogueTitles(catalogPath).isEmpty())
        return check;
    if (IsBlank(file->bytes, doc.Charset()))
        check.unusable = CatalogueUnusable{CatalogueFault::Empty, {}};
    else if (IsBinary(doc, file->bytes))
        check.unusable = CatalogueUnusable{CatalogueFault::NotText, {}};
    else
        check.unusable = CatalogueUnusable{CatalogueFault::NoFormat, {}};
    return check;
}

std::optional<OverlongCommand> FindOverlongCommand(const QString& catalogPath, int itemNo)
{
    if (itemNo < 0 || itemNo > kLastItemNo)
        return std::nullopt;
    // The same commands ReadFormatCommands lists, read without its cut.
    const QString section = QStringLiteral("Item%1").arg(itemNo);
    for (int k = 0;; ++k) {
        const std::optional<QString> command =
            platform::ReadProfileValue(section, QStringLiteral("Command%1").arg(k),
                                       std::numeric_limits<int>::max(), catalogPath);
        if (!command || command->isEmpty() || *command == QStringLiteral("NG"))
            return std::nullopt;
        if (command->size() > MaxCommandChars())
            return OverlongCommand{k, command->size()};
    }
}
