#include "app/catalogue_editor.h"

#include "app/app_texts.h"
#include "catalogue/catalogue_file.h"
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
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

CatalogueCopy CopyDefaultCatalogue(const QString& defaultCatalogue, const QString& userCatalogue,
                                   QString& error)
{
    if (QFileInfo::exists(userCatalogue))
        return CatalogueCopy::AlreadyThere;
    QFile source(defaultCatalogue);
    if (!source.open(QIODevice::ReadOnly)) {
        error = source.errorString();
        return CatalogueCopy::Failed;
    }
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError) {
        error = source.errorString();
        return CatalogueCopy::Failed;
    }

    const QString folder = QFileInfo(userCatalogue).absolutePath();
    if (!platform::CreateFolderWithParents(folder)) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return CatalogueCopy::Failed;
    }
    // The copy is written whole under a temporary name and then linked to its real name, so
    // the user never gets a half-written catalogue, and link() refuses a name that exists: a
    // catalogue the user made meanwhile is never replaced.
    QTemporaryFile temp(folder + QStringLiteral("/.Transcoding.ini.XXXXXX"));
    if (!temp.open() || temp.write(bytes) != bytes.size() || !temp.flush() ||
        ::fchmod(temp.handle(), NewFileMode()) != 0 || ::fsync(temp.handle()) != 0) {
        error = temp.errorString();
        return CatalogueCopy::Failed;
    }
    const QByteArray from = QFile::encodeName(temp.fileName());
    const QByteArray to = QFile::encodeName(userCatalogue);
    if (::link(from.constData(), to.constData()) != 0) {
        if (errno == EEXIST)
            return CatalogueCopy::AlreadyThere;
        error = QString::fromLocal8Bit(std::strerror(errno));
        return CatalogueCopy::Failed;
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
    QString error;
    switch (CopyDefaultCatalogue(defaultCatalogue, userCatalogue, error)) {
    case CatalogueCopy::Copied:
        out << Text(app_texts::kCatalogueCopied).arg(userCatalogue) << Qt::endl;
        break;
    case CatalogueCopy::AlreadyThere:
        break;
    case CatalogueCopy::Failed:
        err << Text(app_texts::kCopyFailed).arg(defaultCatalogue, userCatalogue, error) << Qt::endl;
        return 1;
    }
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
