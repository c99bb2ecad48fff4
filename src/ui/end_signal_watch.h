#pragma once
// The window's side of an end signal (SIGTERM, SIGHUP, SIGINT, SIGQUIT: a logout, a kill, a
// closed terminal): the child guard's handler hands the first one over through a pipe, and it
// comes out here on the UI thread as a signal, so that the batch can be cancelled as キャンセル
// cancels it before the program ends with platform::EndBySignal(). While no object exists, the
// handler ends the program at once, as it always did.
#include <QObject>

class QSocketNotifier;

class EndSignalWatch : public QObject
{
    Q_OBJECT

public:
    explicit EndSignalWatch(QObject* parent = nullptr);
    ~EndSignalWatch() override;
    Q_DISABLE_COPY_MOVE(EndSignalWatch)

Q_SIGNALS:
    void endRequested(int signalNumber);

private:
    void Read();

    int m_readFd = -1;
    int m_writeFd = -1;
    QSocketNotifier* m_notifier = nullptr;
};
