#include "cli/cli_options.h"

#include "cli/cli_texts.h"
#include "platform/number.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QHash>
#include <QStringDecoder>

#include <optional>

namespace {

// QCommandLineParser works on QStrings, and decoding a name that is not valid UTF-8 would
// replace its odd bytes for good. Such an argument reaches the parser as a token that no
// valid argument can spell (it starts with U+FFFF, which a UTF-8 decoder never produces
// from an argument: the decoder rejects nothing valid, and U+FFFF never names a file or an
// option), and the token is mapped back to the argument's bytes afterwards.
constexpr char16_t kTokenMark = u'\uFFFF';

bool IsValidUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError() && !text.contains(QChar(kTokenMark));
}

class ByteArguments
{
public:
    QString Encode(const QByteArray& bytes)
    {
        if (IsValidUtf8(bytes))
            return QString::fromUtf8(bytes);
        const QString token = QChar(kTokenMark) + QString::number(m_raw.size());
        m_raw.insert(token, bytes);
        return token;
    }
    QByteArray Decode(const QString& text) const
    {
        const auto it = m_raw.constFind(text);
        return it != m_raw.cend() ? *it : text.toUtf8();
    }

private:
    QHash<QString, QByteArray> m_raw;
};

// "--name=value" keeps its name readable and only its value as a token.
QString EncodeArgument(ByteArguments& args, const QByteArray& arg)
{
    if (arg.startsWith("--")) {
        const qsizetype eq = arg.indexOf('=');
        if (eq > 2)
            return QString::fromUtf8(arg.left(eq + 1)) + args.Encode(arg.mid(eq + 1));
    }
    return args.Encode(arg);
}

bool ParseJobs(const QString& text, int& jobs)
{
    // Blanks around the number are taken, as QString::toInt took them; a '+' only after one.
    constexpr platform::IntRules kJobs{platform::IntRules::Blanks::C, true,
                                       platform::IntRules::Overflow::Refuse, 0};
    const std::optional<int> n = platform::ParseInt(text, kJobs);
    if (!n || text.startsWith(u'+'))
        return false;
    jobs = *n;
    return true;
}

} // namespace

QList<QByteArray> ArgumentBytes(int argc, char** argv)
{
    QList<QByteArray> out;
    for (int i = 0; i < argc; ++i)
        out.append(QByteArray(argv[i]));
    return out;
}

bool ParseCliOptions(const QList<QByteArray>& argv, CliOptions& options)
{
    options = CliOptions();
    ByteArguments raw;
    QStringList args;
    for (const QByteArray& arg : argv)
        args.append(EncodeArgument(raw, arg));
    if (args.isEmpty())
        args.append(QStringLiteral("reelmorph"));

    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  cli_texts::HelpHelp());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     cli_texts::HelpVersion());
    const QCommandLineOption convert(QStringLiteral("convert"), cli_texts::HelpConvert());
    const QCommandLineOption format(QStringLiteral("format"), cli_texts::HelpFormat(),
                                    QStringLiteral("ID|TITLE"));
    const QCommandLineOption sameFolder(QStringLiteral("same-folder"), cli_texts::HelpSameFolder(),
                                        QStringLiteral("SUB"));
    const QCommandLineOption folder(QStringLiteral("folder"), cli_texts::HelpFolder(),
                                    QStringLiteral("DIR"));
    const QCommandLineOption desktop(QStringLiteral("desktop"), cli_texts::HelpDesktop(),
                                     QStringLiteral("SUB"));
    const QCommandLineOption jobs(QStringLiteral("jobs"), cli_texts::HelpJobs(),
                                  QStringLiteral("N"));
    const QCommandLineOption listFormats(QStringLiteral("list-formats"),
                                         cli_texts::HelpListFormats());
    const QCommandLineOption editCatalogue(QStringLiteral("edit-catalogue"),
                                           cli_texts::HelpEditCatalogue());

    QCommandLineParser parser;
    // "-platform" and the other options of the GUI toolkit are single-dash words; reading them
    // as words makes them show up whole among the unknown options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({help, version, convert, format, sameFolder, folder, desktop, jobs,
                       listFormats, editCatalogue});

    if (!parser.parse(args)) {
        options.error = parser.errorText();
        const QStringList unknown = parser.unknownOptionNames();
        bool allSingleDash = !unknown.isEmpty();
        for (const QString& name : unknown)
            allSingleDash = allSingleDash && name.size() > 1 &&
                            args.contains(QStringLiteral("-") + name) &&
                            !args.contains(QStringLiteral("--") + name);
        // parse() reads every argument even after an unknown one, so the modes are known. A
        // mode without a window takes no toolkit option, and the GUI toolkit must never be
        // started for it; to --convert a single-dash word is most likely a file name (a glob
        // that matched "-x.flac") given before "--".
        const bool headless = parser.isSet(help) || parser.isSet(version) ||
                              parser.isSet(convert) || parser.isSet(listFormats) ||
                              parser.isSet(editCatalogue);
        if (parser.isSet(convert) && allSingleDash)
            options.error = cli_texts::ErrorDashWord(unknown.constFirst());
        options.maybeToolkitOption = allSingleDash && !headless;
        return false;
    }

    for (const QString& file : parser.positionalArguments())
        options.files.append(raw.Decode(file));

    if (parser.isSet(help)) {
        options.mode = CliMode::Help;
        return true;
    }
    if (parser.isSet(version)) {
        options.mode = CliMode::Version;
        return true;
    }

    const int modeCount = int(parser.isSet(convert)) + int(parser.isSet(listFormats)) +
                          int(parser.isSet(editCatalogue));
    if (modeCount > 1) {
        options.error = cli_texts::ErrorModes();
        return false;
    }
    if (parser.isSet(convert))
        options.mode = CliMode::Convert;
    else if (parser.isSet(listFormats))
        options.mode = CliMode::ListFormats;
    else if (parser.isSet(editCatalogue))
        options.mode = CliMode::EditCatalogue;

    // The batch options only mean something to the headless batch.
    const QList<const QCommandLineOption*> batchOptions = {&format, &sameFolder, &folder, &desktop,
                                                           &jobs};
    for (const QCommandLineOption* option : batchOptions) {
        if (options.mode != CliMode::Convert && parser.isSet(*option)) {
            options.error = cli_texts::ErrorNeedsConvert(option->names().constLast());
            return false;
        }
        // A second value would silently win over the first; say so instead.
        if (parser.values(*option).size() > 1) {
            options.error = cli_texts::ErrorTwice(option->names().constLast());
            return false;
        }
    }

    const std::pair<const QCommandLineOption*, SaveFolderMode> modes[] = {
        {&sameFolder, SaveFolderMode::SameFolder},
        {&folder, SaveFolderMode::ChosenFolder},
        {&desktop, SaveFolderMode::Desktop}};
    for (const auto& [option, mode] : modes) {
        if (!parser.isSet(*option))
            continue;
        if (options.saveFolderMode) {
            options.error = cli_texts::ErrorTwoModes();
            return false;
        }
        options.saveFolderMode = mode;
        options.saveFolder = raw.Decode(parser.value(*option));
    }
    if (options.saveFolderMode == SaveFolderMode::ChosenFolder && options.saveFolder.isEmpty()) {
        options.error = cli_texts::ErrorEmptyFolder();
        return false;
    }

    if (parser.isSet(format)) {
        options.format = parser.value(format);
        if (options.format.isEmpty()) {
            options.error = cli_texts::ErrorEmptyFormat();
            return false;
        }
    }
    if (parser.isSet(jobs) && !ParseJobs(parser.value(jobs), options.jobs)) {
        options.error = cli_texts::ErrorJobs(parser.value(jobs));
        return false;
    }

    if (options.mode == CliMode::Convert && options.files.isEmpty()) {
        options.error = cli_texts::ErrorNoFiles();
        return false;
    }
    if ((options.mode == CliMode::ListFormats || options.mode == CliMode::EditCatalogue) &&
        !options.files.isEmpty()) {
        options.error = cli_texts::ErrorNoFilesWanted();
        return false;
    }
    return true;
}
