#pragma once
// Every text the engine shows, in one place.
#include <QString>

namespace engine_texts {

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
inline QString EncoderStartFailed()
{
    return QStringLiteral("ffmpegの起動に失敗しました");
}
inline QString EncoderStartFailedCaption()
{
    return QStringLiteral("確認");
}
// The start failure's box: its own text, then why on a second line.
inline QString EncoderStartFailedWithReason(const QString& reason)
{
    return EncoderStartFailed() + u'\n' + reason;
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

// Every kind of step shows this through SetTitleStatus when the user's cancel ended it.
inline QString Cancelled()
{
    return QStringLiteral("キャンセルしました");
}

// A file whose output folder is empty or relative is not converted.
inline QString NoSaveFolder()
{
    return QStringLiteral("保存先フォルダを指定してください。");
}

// A dropped path that is a FIFO, a socket or a device: no command is run for it.
inline QString NotRegularFile()
{
    return QStringLiteral("通常のファイルではありません");
}

inline QString BatchDone()
{
    return QStringLiteral("完了!");
}
inline QString BatchDoneWithFailures(int failedFiles)
{
    return QStringLiteral("完了! (%1件失敗)").arg(failedFiles);
}

// Why a step failed, for the start failure's box and the batch log.
inline QString ReasonUnbalancedQuote()
{
    return QStringLiteral("コマンドの引用符が閉じていません");
}
inline QString ReasonProgramNotFound(const QString& program)
{
    return QStringLiteral("プログラムが見つかりません: %1").arg(program);
}
inline QString ReasonCannotStart(const QString& program, const QString& error)
{
    return QStringLiteral("起動できません: %1 (%2)").arg(program, error);
}
inline QString ReasonExitCode(int code)
{
    return QStringLiteral("終了コード %1").arg(code);
}
inline QString ReasonSignal(const QString& signalName)
{
    return QStringLiteral("シグナル %1 で終了").arg(signalName);
}
inline QString ReasonEncoderError(const QString& line)
{
    return QStringLiteral("ffmpegのエラー: %1").arg(line);
}
inline QString ReasonNoOutput(const QString& outputBase)
{
    return QStringLiteral("出力ファイルが作られていません: %1*").arg(outputBase);
}
inline QString ReasonOfStep(int k, const QString& reason)
{
    return QStringLiteral("Command%1: %2").arg(k).arg(reason);
}

} // namespace engine_texts
