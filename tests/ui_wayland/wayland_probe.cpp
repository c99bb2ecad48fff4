// Loaded with LD_PRELOAD into the window by window_wayland.sh. From inside the program's own
// QApplication it appends to REELMORPH_PROBE_OUT what a Wayland compositor does not tell
// another client: the platform Qt chose, that the window was shown (the compositor configured
// its surface, which is when Qt calls it exposed), and each change of the window's title, its
// counter and the waiting count beside it. Boxes are noted and closed with OK.
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

namespace {

void Append(const QString& line)
{
    QFile out(qEnvironmentVariable("REELMORPH_PROBE_OUT"));
    if (out.open(QIODevice::WriteOnly | QIODevice::Append))
        out.write(line.toUtf8() + '\n');
}

void Watch()
{
    static QString s_last[4];
    auto note = [](int n, const QString& line) {
        if (s_last[n] != line)
            Append(s_last[n] = line);
    };
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
            Append(QStringLiteral("box: ") + box->text().replace(u'\n', u'|'));
            box->done(QMessageBox::Ok);
            continue;
        }
        auto* dialog = qobject_cast<QDialog*>(w);
        if (dialog == nullptr || !dialog->isVisible())
            continue;
        const QWindow* window = dialog->windowHandle();
        if (window != nullptr && window->isExposed())
            note(3, QStringLiteral("shown"));
        note(0, QStringLiteral("title: ") + dialog->windowTitle());
        if (auto* counter = dialog->findChild<QLabel*>(QStringLiteral("ctl1011")))
            note(2, QStringLiteral("counter: ") + counter->text());
        auto* waiting = dialog->findChild<QLabel*>(QStringLiteral("staticWaiting"));
        note(1, QStringLiteral("waiting: ") +
                    (waiting && waiting->isVisible() ? waiting->text() : QString()));
    }
}

void Start()
{
    Append(QStringLiteral("platform: ") + QGuiApplication::platformName());
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, Watch);
    timer->start(20);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)
