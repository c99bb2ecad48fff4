// The drop intake: local file lists only, in the source's order, refused while busy or while
// an earlier batch still runs; the source always hears that nothing was moved.
#include "ui/dialog_texts.h"
#include "ui/drop_target.h"
#include "ui/reelmorph_dialog.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QUrl>

namespace {

// The file lists a drop target hands on, in order.
struct DropRecorder
{
    // The connection names no context object, so it lasts as long as the target does. The lambda
    // holds this recorder's address: the recorder must not be moved or copied, and the target must
    // not emit once it is gone.
    explicit DropRecorder(DropTarget& target)
    {
        QObject::connect(&target, &DropTarget::filesDropped,
                         [this](const QList<QByteArray>& files) { drops.append(files); });
    }
    // One entry per signal, so the size counts hand-overs, and a drop with no files still shows as
    // an entry holding an empty list.
    QList<QList<QByteArray>> drops;
};

struct DropResult
{
    bool enterAccepted = false;
    bool dropAccepted = false;
    Qt::DropAction dropAction = Qt::CopyAction;
};

// Drags `data` over `target` and drops it, as the platform would deliver it.
DropResult DragAndDrop(QObject& target, QMimeData& data)
{
    DropResult result;
    const QPoint pos(20, 20);
    // Enter goes first because Qt gives a drop to the widget that accepted the enter. Both events
    // start out ignored, so isAccepted() is true only if a handler accepted them; they point to
    // `data` without owning it.
    QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&target, &enter);
    result.enterAccepted = enter.isAccepted();
    // Only Move is offered here. A source that hears Move back may delete its originals, so this
    // is the offer where the answer matters most.
    QDropEvent drop(QPointF(pos), Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&target, &drop);
    result.dropAccepted = drop.isAccepted();
    result.dropAction = drop.dropAction();
    return result;
}

// Encodes as file names are handed to the file system, so that expected lists compare byte for
// byte with what was emitted.
QList<QByteArray> Bytes(const QStringList& paths)
{
    QList<QByteArray> out;
    for (const QString& path : paths)
        out << QFile::encodeName(path);
    return out;
}

// fromLocalFile() escapes what a URL would read otherwise: in "動画 #1.mkv" the # stays part of the
// name instead of starting a fragment.
QList<QUrl> LocalUrls(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    return urls;
}

// A drop target with a batch-running answer under test control.
class DropTargetTest : public ::testing::Test
{
protected:
    // The window's drag events go to the target; a stand-in widget routes them here.
    class Window : public QWidget
    {
    public:
        // Without setAcceptDrops() QApplication passes a widget over when it looks for one to take
        // the drag.
        explicit Window(DropTarget& target) : m_target(target) { setAcceptDrops(true); }

    protected:
        void dragEnterEvent(QDragEnterEvent* e) override { m_target.OnDragEnter(e); }
        void dragMoveEvent(QDragMoveEvent* e) override { m_target.OnDragOver(e); }
        void dropEvent(QDropEvent* e) override { m_target.OnDrop(e); }

    private:
        DropTarget& m_target;
    };

    // Members are built in this order and destroyed in reverse: the flag before the target whose
    // lambda reads it, the target before the recorder and window that refer to it. The lambda
    // reads the flag at each call, so a test can flip it between two drops.
    bool batchRunning = false;
    DropTarget target{[this] { return batchRunning; }};
    DropRecorder receiver{target};
    Window window{target};
};

TEST_F(DropTargetTest, LocalFilesAndFoldersAreTakenInOrderAndStartOneBatch)
{
    QTemporaryDir dir;
    // "b clip" stands before "a.avi", so a sorted list would fail. Of the four paths only the
    // folder exists, so being taken cannot depend on the files being there.
    const QStringList paths = {dir.filePath(QStringLiteral("b clip.mp4")),
                               dir.filePath(QStringLiteral("a.avi")), dir.path(),
                               dir.filePath(QStringLiteral("動画 #1.mkv"))};
    QMimeData data;
    data.setUrls(LocalUrls(paths));
    data.setText(QStringLiteral("text beside the list, as file managers send it"));

    const DropResult result = DragAndDrop(window, data);
    EXPECT_TRUE(result.enterAccepted);
    EXPECT_TRUE(result.dropAccepted);
    // Nothing copied or moved, as far as the source is concerned.
    EXPECT_EQ(result.dropAction, Qt::IgnoreAction);
    EXPECT_EQ(receiver.drops, QList<QList<QByteArray>>{Bytes(paths)});
}

TEST_F(DropTargetTest, NamesAreTakenAsTheBytesTheListCarries)
{
    // As a file manager sends them: percent-encoded bytes that are not UTF-8 (QUrl would make
    // them U+FFFD), markers in a name, and a folder with a trailing slash.
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), "file:///v/bad%FF%FE.mp4\r\n"
                                                  "file:///v/x%3C%25OutputFile%25%3Ey.mp4\r\n"
                                                  "file:///v/dir/\r\n");
    const DropResult result = DragAndDrop(window, data);
    EXPECT_TRUE(result.dropAccepted);
    ASSERT_EQ(receiver.drops.size(), 1);
    EXPECT_EQ(receiver.drops.first(),
              (QList<QByteArray>{"/v/bad\xff\xfe.mp4", "/v/x<%OutputFile%>y.mp4", "/v/dir"}));
}

TEST_F(DropTargetTest, AnythingButLocalFilesIsRefusedAndChangesNothing)
{
    struct Case
    {
        const char* name;
        std::function<void(QMimeData&)> fill;
    };
    const Case cases[] = {
        {"text", [](QMimeData& d) { d.setText(QStringLiteral("/tmp/a.mp4")); }},
        {"web",
         [](QMimeData& d) { d.setUrls({QUrl(QStringLiteral("https://example.org/a.mp4"))}); }},
        {"mixed",
         [](QMimeData& d) {
             // One foreign address is enough: the local file beside it is refused too instead of
             // being taken alone.
             d.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.mp4")),
                        QUrl(QStringLiteral("http://example.org/b.mp4"))});
         }},
        {"image", [](QMimeData& d) { d.setData(QStringLiteral("image/png"), QByteArray("x")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        c.fill(data);
        const DropResult result = DragAndDrop(window, data);
        EXPECT_FALSE(result.enterAccepted);
        EXPECT_FALSE(result.dropAccepted);
        EXPECT_TRUE(receiver.drops.isEmpty());
    }
}

TEST_F(DropTargetTest, RefusedWhileBusyAndWhileACancelledBatchStillRuns)
{
    QMimeData data;
    data.setUrls(LocalUrls({QStringLiteral("/tmp/x.mp4")}));
    // Two conditions refuse a drop, each tried alone: first busy with no batch running, then a
    // running batch with busy off.
    target.SetBusy(true);
    DropResult result = DragAndDrop(window, data);
    EXPECT_FALSE(result.enterAccepted);
    EXPECT_FALSE(result.dropAccepted);

    // Idle again after a cancel, but the cancelled batch has not ended yet.
    target.SetBusy(false);
    batchRunning = true;
    result = DragAndDrop(window, data);
    EXPECT_FALSE(result.enterAccepted);
    EXPECT_FALSE(result.dropAccepted);
    EXPECT_TRUE(receiver.drops.isEmpty());

    batchRunning = false;
    result = DragAndDrop(window, data);
    EXPECT_TRUE(result.dropAccepted);
    // A single entry: the two refused drops were not kept to be handed on later.
    EXPECT_EQ(receiver.drops, QList<QList<QByteArray>>{{"/tmp/x.mp4"}});
}

TEST_F(DropTargetTest, AnEmptyFileListStillStartsABatchThatEndsAtOnce)
{
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), QByteArray());
    const DropResult result = DragAndDrop(window, data);
    EXPECT_TRUE(result.dropAccepted);
    // The outer list holds one empty list, which is one hand-over with no files; no hand-over
    // would be an empty outer list.
    EXPECT_EQ(receiver.drops, QList<QList<QByteArray>>{{}});
}

TEST_F(DropTargetTest, TenThousandPathsAreTakenInOneDrop)
{
    QStringList paths;
    // Padded to five digits: 7 gives /videos/clip00007.mp4, and the last is clip09999.mp4.
    for (int i = 0; i < 10000; ++i)
        paths << QStringLiteral("/videos/clip%1.mp4").arg(i, 5, 10, QLatin1Char('0'));
    QMimeData data;
    data.setUrls(LocalUrls(paths));
    QElapsedTimer timer;
    timer.start();
    const DropResult result = DragAndDrop(window, data);
    std::printf("10000-path drop taken in %lld ms\n", static_cast<long long>(timer.elapsed()));
    EXPECT_TRUE(result.dropAccepted);
    EXPECT_EQ(receiver.drops, QList<QList<QByteArray>>{Bytes(paths)});
}

TEST(DialogDropTest, TheWindowForwardsDropsToItsTargetAndFollowsItsBusyState)
{
    uitest::Sandbox sandbox;
    sandbox.WriteCatalogue(QStringLiteral("[Item0]\nTitle=a>>b\nCommand0=true\n"));
    ReelmorphDialog dlg(sandbox.CatalogPath());
    dlg.show();
    DropRecorder counter(dlg.dropTarget());

    QMimeData data;
    data.setUrls(LocalUrls({QStringLiteral("/tmp/one.mp4"), QStringLiteral("/tmp/two.mp4")}));
    // SetBusy() is not called here: the refusal has to come through EnableControls(). The same
    // data is dropped both times, so nothing else differs.
    dlg.EnableControls(false);
    EXPECT_FALSE(DragAndDrop(dlg, data).dropAccepted);
    EXPECT_TRUE(counter.drops.isEmpty());

    dlg.EnableControls(true);
    const DropResult result = DragAndDrop(dlg, data);
    EXPECT_TRUE(result.dropAccepted);
    EXPECT_EQ(result.dropAction, Qt::IgnoreAction);
    // Built outside the macro, since the preprocessor would split the braced list at its comma.
    const QList<QList<QByteArray>> expected = {{"/tmp/one.mp4", "/tmp/two.mp4"}};
    EXPECT_EQ(counter.drops, expected);
}

} // namespace
