// A drag source for the real drag-and-drop check: a small window at a given place that, when
// the pointer presses on it, drags the given files as a move (the harshest case for the
// target) and prints the action the target reported. The files go in the text/uri-list as
// the bytes of their names, as a file manager sends them, so names that are not UTF-8 survive.
// Usage: drag_source X Y FILE...
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

class DragSource : public QLabel
{
public:
    explicit DragSource(QList<QByteArray> files) : m_files(std::move(files))
    {
        setWindowTitle(QStringLiteral("drag-source"));
        setText(QStringLiteral("drag me"));
        setAlignment(Qt::AlignCenter);
        setFixedSize(120, 80);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto* data = new QMimeData;
        QByteArray uriList;
        for (const QByteArray& file : m_files)
            uriList += "file://" + file.toPercentEncoding("/") + "\r\n";
        data->setData(QStringLiteral("text/uri-list"), uriList);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        std::printf("drop action: %d\n", static_cast<int>(action));
        std::fflush(stdout);
        // Under X the drag returns as soon as the drop is sent; the target fetches the data
        // afterwards, so the source must stay a while to answer it.
        QTimer::singleShot(3000, qApp, &QApplication::quit);
    }

private:
    QList<QByteArray> m_files;
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: drag_source X Y FILE...\n");
        return 2;
    }
    QList<QByteArray> files;
    for (int i = 3; i < argc; ++i)
        files << QByteArray(argv[i]); // not app.arguments(): that decodes the names as text
    DragSource source(files);
    source.move(args.at(1).toInt(), args.at(2).toInt());
    source.show();
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
