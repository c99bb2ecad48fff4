#include "platform/charset.h"

#include <QStringDecoder>

#include <uchardet/uchardet.h>

#include <cerrno>
#include <iconv.h>
#include <memory>
#include <vector>

namespace platform {
namespace {

struct UchardetDeleter
{
    void operator()(uchardet* ud) const { uchardet_delete(ud); }
};

// RAII for an iconv descriptor.
class IconvHandle
{
public:
    IconvHandle(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~IconvHandle()
    {
        if (valid())
            iconv_close(m_cd);
    }
    Q_DISABLE_COPY_MOVE(IconvHandle)
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

bool DecodeStrict(const QByteArray& bytes, QStringConverter::Encoding encoding, QString& out)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    out = text;
    return true;
}

// The whole byte string through iconv into UTF-16 in host order; false on any invalid or
// incomplete sequence, so that a wrong guess never yields half-converted text.
bool ConvertWithIconv(const QByteArray& bytes, const char* charset, QString& out)
{
    const char* utf16 = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";
    IconvHandle cd(utf16, charset);
    if (!cd.valid())
        return false;

    // One input byte never makes more than two UTF-16 units; stateful encodings may add a
    // little at the end when flushed.
    std::vector<char16_t> buffer(static_cast<size_t>(bytes.size()) * 2 + 16);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char* outPtr = reinterpret_cast<char*>(buffer.data());
    size_t outLeft = buffer.size() * sizeof(char16_t);
    if (iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
        return false;
    if (iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1))
        return false;
    const size_t units = (buffer.size() * sizeof(char16_t) - outLeft) / sizeof(char16_t);
    out = QString::fromUtf16(buffer.data(), static_cast<qsizetype>(units));
    return true;
}

} // namespace

bool DecodeDetectedCharset(const QByteArray& bytes, QString& out)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return DecodeStrict(bytes.mid(3), QStringConverter::Utf8, out);
    if (bytes.startsWith("\xFF\xFE"))
        return DecodeStrict(bytes.mid(2), QStringConverter::Utf16LE, out);
    if (bytes.startsWith("\xFE\xFF"))
        return DecodeStrict(bytes.mid(2), QStringConverter::Utf16BE, out);

    // Seven-bit ISO-2022-JP is valid UTF-8 too; its escape sequences are the only hint.
    if (!bytes.contains('\x1b') && DecodeStrict(bytes, QStringConverter::Utf8, out))
        return true;

    const QByteArray charset = DetectCharset(bytes);
    if (charset.isEmpty()) {
        // The detector says nothing for plain ASCII; UTF-8 covers that and any text it missed.
        return DecodeStrict(bytes, QStringConverter::Utf8, out);
    }
    if (charset == "UTF-8" || charset == "ASCII")
        return DecodeStrict(bytes, QStringConverter::Utf8, out);
    return ConvertCharset(bytes, charset, out);
}

QByteArray DetectCharset(const QByteArray& bytes)
{
    std::unique_ptr<uchardet, UchardetDeleter> ud(uchardet_new());
    if (!ud)
        return QByteArray();
    if (uchardet_handle_data(ud.get(), bytes.constData(), static_cast<size_t>(bytes.size())) != 0)
        return QByteArray();
    uchardet_data_end(ud.get());
    const char* name = uchardet_get_charset(ud.get());
    return name ? QByteArray(name).toUpper() : QByteArray();
}

bool ConvertCharset(const QByteArray& bytes, const QByteArray& charset, QString& out)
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
        if (ConvertWithIconv(bytes, candidate.constData(), out))
            return true;
    }
    return false;
}

} // namespace platform
