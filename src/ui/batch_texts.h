#pragma once
// What the window's title and boxes say of a batch, in one place.
#include <QString>

namespace batch_texts {

inline QString Percent(int percent)
{
    return QString::number(percent) + QStringLiteral("%完了");
}
inline QString EncoderDone()
{
    return QStringLiteral("変換完了！");
}
inline QString EncoderFailed()
{
    return QStringLiteral("変換失敗");
}
inline QString EncoderStartFailedCaption()
{
    return QStringLiteral("確認");
}
// The start failure's box: its own text, then why on a second line.
inline QString EncoderStartFailedWithReason(const QString& reason)
{
    return QStringLiteral("ffmpegの起動に失敗しました") + u'\n' + reason;
}

inline QString RegisterRunning()
{
    return QStringLiteral("iTunesに登録中");
}
inline QString RegisterDone()
{
    return QStringLiteral("iTunesに登録完了");
}
inline QString RegisterFailed()
{
    return QStringLiteral("iTunesに登録失敗");
}

inline QString CommandRunning(int k)
{
    return QStringLiteral("Command%1実行中").arg(k);
}
inline QString CommandDone(int k)
{
    return QStringLiteral("Command%1実行完了").arg(k);
}
inline QString CommandFailed(int k)
{
    return QStringLiteral("Command%1実行失敗").arg(k);
}

// Every kind of step shows this when the user's cancel ended it, and so does the batch.
inline QString Cancelled()
{
    return QStringLiteral("キャンセルしました");
}

inline QString BatchDone()
{
    return QStringLiteral("完了!");
}
inline QString BatchDoneWithFailures(int failedFiles)
{
    return QStringLiteral("完了! (%1件失敗)").arg(failedFiles);
}

} // namespace batch_texts
