// Loaded with LD_PRELOAD into the window by window_files.sh. From inside the program's own
// QApplication it appends to REELMORPH_PROBE_OUT, each time it changes, what the test cannot
// read from outside: the window's title, its counter, the waiting count beside the counter, and
// the text of each box (which it then closes with OK).
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

namespace {

void Append(const QString& line)
{
    QFile out(qEnvironmentVariable("REELMORPH_PROBE_OUT"));
    if (out.open(QIODevice::WriteOnly | QIODevice::Append))
        out.write(line.toUtf8() + '\n');
}

void Watch()
{
    static QString s_strLast[3];
    auto note = [](int n, const QString& line) {
        if (s_strLast[n] != line)
            Append(s_strLast[n] = line);
    };
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
            Append(QStringLiteral("box: ") + box->text().replace(u'\n', u'|'));
            box->done(QMessageBox::Ok);
            continue;
        }
        auto* dlg = qobject_cast<QDialog*>(w);
        if (dlg == nullptr || !dlg->isVisible())
            continue;
        note(0, QStringLiteral("title: ") + dlg->windowTitle());
        auto* waiting = dlg->findChild<QLabel*>(QStringLiteral("staticWaiting"));
        if (auto* counter = dlg->findChild<QLabel*>(QStringLiteral("ctl1011")))
            note(2, QStringLiteral("counter: ") + counter->text());
        note(1, QStringLiteral("waiting: ") +
                    (waiting && waiting->isVisible() ? waiting->text() : QString()));
    }
}

void Start()
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, Watch);
    timer->start(20);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)
