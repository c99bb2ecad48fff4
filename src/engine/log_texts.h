#pragma once
// The batch log's own wording of why a file or a step failed, in one place. The window and
// the terminal show these same reasons where they name one.
#include <QString>

namespace log_texts {

// A file whose output folder is empty or relative is not converted.
inline QString NoSaveFolder()
{
    return QStringLiteral("保存先フォルダを指定してください。");
}

// A source that does not exist (any more).
inline QString MissingFile()
{
    return QStringLiteral("ファイルが見つかりません");
}

// A dropped path that is a FIFO, a socket or a device: no command is run for it.
inline QString NotRegularFile()
{
    return QStringLiteral("通常のファイルではありません");
}

// A batch that an error inside the program stopped: the file it was converting, and the
// files it never reached.
inline QString InternalError(const QString& what)
{
    return QStringLiteral("内部エラー: %1").arg(what);
}
inline QString NotReachedAfterError()
{
    return QStringLiteral("内部エラーのため変換されませんでした");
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

// The line before the first record written after records that could not be (the log's folder
// locked by a program that hung, or the log not a file that can be written).
inline QString DroppedRecords(int count)
{
    return QStringLiteral("=== ログに書き込めなかった記録: %1件").arg(count);
}

// The batch journal could not be kept: the batch goes on, but a crash would leave its half-
// written outputs behind. Said once per batch, in its record.
inline QString JournalNotWritten(const QString& why)
{
    return QStringLiteral("中断に備える記録を書けませんでした: %1").arg(why);
}

// After a batch that ended without its record (the program was killed): what its recovery
// removed, and what it found at a listed path and left alone (another file than the step's).
inline QString RecoveredRemoved(const QString& path)
{
    return QStringLiteral("途中の出力を削除しました: %1").arg(path);
}
inline QString RecoveredLeftAlone(const QString& path)
{
    return QStringLiteral("別のファイルのため残しました: %1").arg(path);
}

} // namespace log_texts
