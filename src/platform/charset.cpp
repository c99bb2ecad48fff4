#include "platform/charset.h"

#include <QList>
#include <QStringDecoder>

#include <uchardet/uchardet.h>

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
namespace {

struct UchardetDeleter
{
    void operator()(uchardet* ud) const { uchardet_delete(ud); }
};

// RAII for an iconv conversion descriptor.
class IconvDescriptor
{
public:
    IconvDescriptor(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~IconvDescriptor()
    {
        if (valid())
            iconv_close(m_cd);
    }
    Q_DISABLE_COPY_MOVE(IconvDescriptor)
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

std::optional<QString> DecodeStrict(const QByteArray& bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The whole byte string through iconv into UTF-16 in host order; false on any invalid or
// incomplete sequence, so that a wrong guess never yields half-converted text.
std::optional<QString> ConvertWithIconv(const QByteArray& bytes, const char* charset)
{
    const char* utf16 = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";
    IconvDescriptor cd(utf16, charset);
    if (!cd.valid())
        return std::nullopt;

    // One input byte never makes more than two UTF-16 units; stateful encodings may add a
    // little at the end when flushed.
    std::vector<char16_t> buffer(static_cast<size_t>(bytes.size()) * 2 + 16);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char* outPtr = reinterpret_cast<char*>(buffer.data());
    size_t outLeft = buffer.size() * sizeof(char16_t);
    if (iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
        return std::nullopt;
    if (iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1))
        return std::nullopt;
    const size_t units = (buffer.size() * sizeof(char16_t) - outLeft) / sizeof(char16_t);
    return QString::fromUtf16(buffer.data(), static_cast<qsizetype>(units));
}

// Control bytes that no text file carries: such a file is not text in a legacy encoding, and
// guessing one would only rewrite its bytes.
bool LooksBinary(const QByteArray& bytes)
{
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\v' && u != '\f' && u != '\r' &&
            u != 0x1A && u != 0x1B)
            return true;
    }
    return false;
}

// An INI file always holds ASCII names, which UTF-16 writes with one zero byte each: low byte
// first in UTF-16LE, so the zeros stand at odd offsets, and the other way round in UTF-16BE.
// Other text has no zero bytes, or a stray one.
std::optional<QStringConverter::Encoding> Utf16ByZeroBytes(const QByteArray& bytes)
{
    const qsizetype units = bytes.size() / 2;
    qsizetype evenZeros = 0;
    qsizetype oddZeros = 0;
    for (qsizetype i = 0; i < units * 2; ++i) {
        if (bytes[i] == '\0')
            ++(i % 2 == 0 ? evenZeros : oddZeros);
    }
    if (oddZeros * 4 >= units && evenZeros * 4 <= oddZeros)
        return QStringConverter::Utf16LE;
    if (evenZeros * 4 >= units && oddZeros * 4 <= evenZeros)
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

// The same for UTF-32, whose units are four bytes with the top one always zero (and the next
// at most 0x10); ASCII names leave three zero bytes of four. Text in any other encoding has
// no such run of zeros in every unit.
std::optional<QStringConverter::Encoding> Utf32ByZeroBytes(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() % 4 != 0)
        return std::nullopt;
    const auto fits = [&](bool le) {
        qsizetype ascii = 0;
        for (qsizetype i = 0; i < bytes.size(); i += 4) {
            const auto at = [&](int k) {
                return static_cast<unsigned char>(bytes[i + (le ? k : 3 - k)]);
            };
            if (at(3) != 0 || at(2) > 0x10)
                return false;
            ascii += at(2) == 0 && at(1) == 0 && at(0) != 0 && at(0) < 0x80 ? 1 : 0;
        }
        return ascii * 4 >= bytes.size() / 4;
    };
    if (fits(true))
        return QStringConverter::Utf32LE;
    if (fits(false))
        return QStringConverter::Utf32BE;
    return std::nullopt;
}

// EUC-JP as it is written: ASCII, two bytes of A1-FE (JIS X 0208 and the user rows), 8E and
// a half-width katakana byte, or 8F and two bytes of A1-FE (JIS X 0212). iconv also passes
// bare C1 bytes (80-9F), which is what makes CP932 text look like EUC-JP to it.
bool IsEucJpShaped(const QByteArray& bytes)
{
    const auto at = [&](qsizetype i) {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u;
    };
    const auto isRow = [](unsigned b) { return b >= 0xA1 && b <= 0xFE; };
    for (qsizetype i = 0; i < bytes.size();) {
        const unsigned b = at(i);
        if (b < 0x80) {
            i += 1;
        } else if (isRow(b) && isRow(at(i + 1))) {
            i += 2;
        } else if (b == 0x8E && at(i + 1) >= 0xA1 && at(i + 1) <= 0xDF) {
            i += 2;
        } else if (b == 0x8F && isRow(at(i + 1)) && isRow(at(i + 2))) {
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

// Some lines that are UTF-8 with text beyond ASCII, others that are not UTF-8: a file edited
// in two encodings. No single encoding reads it, and reading it as one would garble the rest.
bool HasUtf8LinesBesideOthers(const QByteArray& bytes)
{
    bool utf8Text = false;
    bool other = false;
    for (const QByteArray& line : bytes.split('\n')) {
        const bool ascii = std::all_of(line.cbegin(), line.cend(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii)
            continue;
        (IsValidUtf8(line) ? utf8Text : other) = true;
    }
    return utf8Text && other;
}

} // namespace

bool IsValidUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode() is lazy: the conversion, and so the error check, happens on the assignment.
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

std::optional<DecodedText> DecodeTextFile(const QByteArray& bytes)
{
    const auto as = [](std::optional<QString> text,
                       const QByteArray& charset) -> std::optional<DecodedText> {
        if (!text)
            return std::nullopt;
        return DecodedText{std::move(*text), charset};
    };
    if (const auto utf32 = Utf32ByZeroBytes(bytes)) {
        return as(DecodeStrict(bytes, *utf32),
                  *utf32 == QStringConverter::Utf32LE ? "UTF-32LE" : "UTF-32BE");
    }
    if (const auto utf16 = Utf16ByZeroBytes(bytes)) {
        if (bytes.size() % 2 != 0)
            return std::nullopt;
        return as(DecodeStrict(bytes, *utf16),
                  *utf16 == QStringConverter::Utf16LE ? "UTF-16LE" : "UTF-16BE");
    }
    // Seven-bit encodings such as ISO-2022-JP are taken as the UTF-8 they also are: this
    // program never wrote them, and reading them otherwise would rewrite lines on a write.
    if (auto text = DecodeStrict(bytes, QStringConverter::Utf8))
        return as(std::move(text), "UTF-8");
    if (LooksBinary(bytes))
        return std::nullopt;
    if (IsEucJpShaped(bytes)) {
        if (auto text = ConvertCharset(bytes, "EUC-JP"))
            return as(std::move(text), "EUC-JP");
    }
    if (auto text = ConvertCharset(bytes, "CP932"))
        return as(std::move(text), "CP932");
    if (HasUtf8LinesBesideOthers(bytes))
        return std::nullopt;
    const std::optional<QByteArray> charset = DetectCharset(bytes);
    if (!charset || *charset == "UTF-8" || *charset == "ASCII")
        return std::nullopt;
    return as(ConvertCharset(bytes, *charset), *charset);
}

std::optional<ByteOrderMark> FindByteOrderMark(const QByteArray& bytes)
{
    // Longest first: UTF-32LE's mark begins with UTF-16LE's.
    static const struct
    {
        QByteArray mark;
        ByteOrderMark found;
    } kMarks[] = {
        {QByteArray("\xFF\xFE\x00\x00", 4), {QStringConverter::Utf32LE, "UTF-32LE", 4}},
        {QByteArray("\x00\x00\xFE\xFF", 4), {QStringConverter::Utf32BE, "UTF-32BE", 4}},
        {QByteArray("\xEF\xBB\xBF"), {QStringConverter::Utf8, "UTF-8", 3}},
        {QByteArray("\xFF\xFE"), {QStringConverter::Utf16LE, "UTF-16LE", 2}},
        {QByteArray("\xFE\xFF"), {QStringConverter::Utf16BE, "UTF-16BE", 2}},
    };
    for (const auto& m : kMarks) {
        if (bytes.startsWith(m.mark))
            return m.found;
    }
    return std::nullopt;
}

std::optional<QString> DecodeDetectedCharset(const QByteArray& bytes)
{
    if (const std::optional<ByteOrderMark> mark = FindByteOrderMark(bytes))
        return DecodeStrict(bytes.mid(mark->size), mark->encoding);

    // Seven-bit ISO-2022-JP is valid UTF-8 too; its escape sequences are the only hint.
    if (!bytes.contains('\x1b')) {
        if (auto text = DecodeStrict(bytes, QStringConverter::Utf8))
            return text;
    }

    // The detector says nothing for plain ASCII; UTF-8 covers that and any text it missed.
    const std::optional<QByteArray> charset = DetectCharset(bytes);
    if (!charset || *charset == "UTF-8" || *charset == "ASCII")
        return DecodeStrict(bytes, QStringConverter::Utf8);
    return ConvertCharset(bytes, *charset);
}

std::optional<QByteArray> DetectCharset(const QByteArray& bytes)
{
    std::unique_ptr<uchardet, UchardetDeleter> ud(uchardet_new());
    if (!ud)
        return std::nullopt;
    if (uchardet_handle_data(ud.get(), bytes.constData(), static_cast<size_t>(bytes.size())) != 0)
        return std::nullopt;
    uchardet_data_end(ud.get());
    const char* name = uchardet_get_charset(ud.get());
    if (name == nullptr || *name == '\0')
        return std::nullopt;
    return QByteArray(name).toUpper();
}

std::optional<QString> ConvertCharset(const QByteArray& bytes, const QByteArray& charset)
{
    // Files written on Windows in "Shift_JIS" or "EUC-JP" are really in the Microsoft
    // variants, which add NEC and IBM characters (circled digits, roman numerals, ...) and
    // map a few symbols differently; try those first and the strict standards after.
    const QByteArray name = charset.toUpper();
    std::vector<QByteArray> candidates;
    if (name == "SHIFT_JIS" || name == "SJIS" || name == "CP932") {
        candidates = {"CP932", "SHIFT_JIS"};
    } else if (name == "EUC-JP") {
        candidates = {"EUC-JP-MS", "EUC-JP"};
    } else {
        candidates = {name};
    }
    for (const QByteArray& candidate : candidates) {
        if (auto text = ConvertWithIconv(bytes, candidate.constData()))
            return text;
    }
    return std::nullopt;
}

} // namespace platform
