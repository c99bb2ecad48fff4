#pragma once
// What the program tells the desktop about a batch (notification, sleep inhibitor), in one
// place.
#include <QString>
#include <QStringList>

namespace desktop_texts {

inline QString NotifyDone()
{
    return QStringLiteral("変換完了");
}
inline QString NotifyDoneWithFailures(int failed)
{
    return QStringLiteral("変換完了 (%1件失敗)").arg(failed);
}
inline QString NotifyCancelled()
{
    return QStringLiteral("キャンセルしました");
}
// "変換済み 2件、失敗 1件、キャンセル 3件": the counts that are not zero, converted always.
inline QString NotifyBody(int converted, int failed, int cancelled)
{
    QStringList parts = {QStringLiteral("変換済み %1件").arg(converted)};
    if (failed > 0)
        parts.append(QStringLiteral("失敗 %1件").arg(failed));
    if (cancelled > 0)
        parts.append(QStringLiteral("キャンセル %1件").arg(cancelled));
    return parts.join(QStringLiteral("、"));
}

// Shown by the desktop's power settings while a batch holds off sleep.
inline QString InhibitReason()
{
    return QStringLiteral("動画を変換中");
}

// The log's line for a start that found a session bus that did not answer: the window was
// made without it, so screen readers (which reach the program through it) are off.
inline QString DeadSessionBusNote(const QString& when, const QString& address)
{
    return QStringLiteral("=== %1  セッションバスが応答しませんでした (%2)。"
                          "この起動ではスクリーンリーダーを使えません。\n\n")
        .arg(when, address);
}

// The installed icon's name (hicolor theme) and the menu entry's name without ".desktop".
inline QString IconName()
{
    return QStringLiteral("reelmorph");
}
inline QString DesktopEntry()
{
    return QStringLiteral("org.reelmorph.Reelmorph");
}

} // namespace desktop_texts
