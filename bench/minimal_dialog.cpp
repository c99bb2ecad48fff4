// The yardstick for the program's start-up: the least a Qt Widgets program does to show a
// dialog, one label in a layout, run modally like the program's window.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QDialog dlg;
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(new QLabel(QStringLiteral("Hello"), &dlg));
    dlg.exec();
    return 0;
}
