// What the list of entries kept on the device shows of each: when it was pressed, what, and where it is on
// its way to the service.

import type { OfflineEntry } from '../commands';
import { clockActionLabel } from '../clock/timeclock';

const STATE_LABELS: Readonly<Record<string, string>> = {
  waiting: '送信待ち',
  sending: '送信中',
  sent: '送信中',
  needs_time: '時刻を設定中',
  refused: '送信できませんでした',
};

/** The entry's state in words; an unknown state shows as itself. */
export function stateLabel(entry: Pick<OfflineEntry, 'state'>): string {
  return Object.hasOwn(STATE_LABELS, entry.state) ? STATE_LABELS[entry.state] : entry.state;
}

/** "1/10 08:00": a moment on the machine's clock; an unreadable one as it came. */
export function momentText(text: string): string {
  const at = Date.parse(text);
  if (!Number.isFinite(at)) return text;
  // Made each time: the machine's zone is the one in force now (a list holds a few entries).
  return new Intl.DateTimeFormat('ja-JP', { month: 'numeric', day: 'numeric', hour: '2-digit', minute: '2-digit' }).format(at);
}

/** The moment the entry was pressed, as momentText shows it. */
export const pressedText = (entry: Pick<OfflineEntry, 'pressed_at'>) => momentText(entry.pressed_at);

/** "1/10 08:00 仕事 開始": the entry in one line, for a question about it. */
export function entryAbout(entry: OfflineEntry): string {
  return [pressedText(entry), entry.category_name, clockActionLabel(entry.action)].join(' ');
}

/** Whether the user may throw it away or send it again: not while it may already be on the service. */
export function canChange(entry: Pick<OfflineEntry, 'state'>): boolean {
  return entry.state === 'waiting' || entry.state === 'refused';
}
