#include "app/catalogue_editor.h"

#include "app/app_texts.h"
#include "catalogue/catalogue_file.h"
#include "platform/file_io.h"
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Text(const char* text)
{
    return QString::fromUtf8(text);
}

// The mode a file created by this process would get. umask() can only be read by setting it,
// so it is set back at once; this runs before the program starts any thread of its own.
mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

platform::Expected<CatalogueCopy> CopyDefaultCatalogue(const QString& defaultCatalogue,
                                                       const QString& userCatalogue)
{
    if (QFileInfo::exists(userCatalogue))
        return CatalogueCopy::AlreadyThere;
    QFile source(defaultCatalogue);
    if (!source.open(QIODevice::ReadOnly))
        return platform::Unexpected(source.errorString());
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return platform::Unexpected(source.errorString());

    const QString folder = QFileInfo(userCatalogue).absolutePath();
    if (!platform::CreateFolderWithParents(folder))
        return platform::Unexpected(platform::ErrnoText(errno));
    // The copy is written whole under a temporary name and then linked to its real name, so
    // the user never gets a half-written catalogue, and link() refuses a name that exists: a
    // catalogue the user made meanwhile is never replaced.
    QTemporaryFile temp(folder + QStringLiteral("/.Transcoding.ini.XXXXXX"));
    if (!temp.open() || temp.write(bytes) != bytes.size() || !temp.flush() ||
        ::fchmod(temp.handle(), NewFileMode()) != 0 || ::fsync(temp.handle()) != 0)
        return platform::Unexpected(temp.errorString());
    const QByteArray from = QFile::encodeName(temp.fileName());
    const QByteArray to = QFile::encodeName(userCatalogue);
    if (::link(from.constData(), to.constData()) != 0) {
        if (errno == EEXIST)
            return CatalogueCopy::AlreadyThere;
        return platform::Unexpected(platform::ErrnoText(errno));
    }
    return CatalogueCopy::Copied;
}

int EditCatalogue(const QString& userCatalogue, const QString& defaultCatalogue, QTextStream& out,
                  QTextStream& err)
{
    if (userCatalogue.isEmpty()) {
        err << Text(app_texts::kNoConfigFolder) << Qt::endl;
        return 1;
    }
    const platform::Expected<CatalogueCopy> copy =
        CopyDefaultCatalogue(defaultCatalogue, userCatalogue);
    if (!copy) {
        err << Text(app_texts::kCopyFailed).arg(defaultCatalogue, userCatalogue, copy.error())
            << Qt::endl;
        return 1;
    }
    if (*copy == CatalogueCopy::Copied)
        out << Text(app_texts::kCatalogueCopied).arg(userCatalogue) << Qt::endl;
    out << Text(app_texts::kCatalogueOpening).arg(userCatalogue) << Qt::endl;

    // The path is one argument of xdg-open, which runs directly: nothing in it is ever read
    // by a shell. xdg-open keeps the terminal, so an editor it picks for a terminal works.
    QProcess opener;
    opener.setProgram(QStringLiteral("xdg-open"));
    opener.setArguments({userCatalogue});
    opener.setProcessChannelMode(QProcess::ForwardedChannels);
    opener.setInputChannelMode(QProcess::ForwardedInputChannel);
    opener.start();
    if (!opener.waitForStarted(-1)) {
        err << Text(app_texts::kOpenFailed).arg(opener.errorString(), userCatalogue) << Qt::endl;
        return 1;
    }
    opener.waitForFinished(-1);
    if (opener.exitStatus() != QProcess::NormalExit || opener.exitCode() != 0) {
        const QString why = opener.exitStatus() == QProcess::NormalExit
                                ? QStringLiteral("exit %1").arg(opener.exitCode())
                                : opener.errorString();
        err << Text(app_texts::kOpenFailed).arg(why, userCatalogue) << Qt::endl;
        return 1;
    }
    return 0;
}

int EditCatalogue()
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    return EditCatalogue(UserCataloguePath(platform::XdgConfigFolder()),
                         ResolveCatalogPathIn(platform::ExecutableFolder()), out, err);
}
