// The time clock's keys: 1–9 open the next action of the n-th category, "?" lists the keys. They only
// count while nothing else wants the key: no dialog open, no text field focused, no modifier held.

export type Shortcut = { kind: 'category'; index: number } | { kind: 'help' };

export interface KeyInput {
  key: string;
  ctrlKey?: boolean;
  altKey?: boolean;
  metaKey?: boolean;
  isComposing?: boolean;
}

export interface KeyContext {
  dialogOpen: boolean;
  /** The focused element takes typed text (input, textarea, select, contenteditable). */
  typing: boolean;
}

export function shortcutFor(event: KeyInput, context: KeyContext): Shortcut | null {
  if (context.dialogOpen || context.typing) return null;
  if (event.ctrlKey || event.altKey || event.metaKey || event.isComposing) return null;
  if (event.key === '?') return { kind: 'help' };
  if (/^[1-9]$/.test(event.key)) return { kind: 'category', index: Number(event.key) - 1 };
  return null;
}

/** Whether an element takes typed text, so plain keys belong to it. */
export function takesText(element: Element | null): boolean {
  if (!element) return false;
  const tag = element.tagName;
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if (tag === 'INPUT') {
    const type = (element as HTMLInputElement).type;
    return !['button', 'submit', 'reset', 'checkbox', 'radio', 'range', 'color', 'file', 'image'].includes(type);
  }
  return (
    (element as HTMLElement).isContentEditable === true ||
    element.closest('[contenteditable=""], [contenteditable="true"], [contenteditable="plaintext-only"]') !== null
  );
}

export const SHORTCUT_HELP: readonly { keys: string; text: string }[] = [
  { keys: '1〜9', text: 'n番目のカテゴリーの次の操作を開く' },
  { keys: '?', text: 'このショートカット一覧を表示する' },
  { keys: 'Tab / Shift+Tab', text: '次 / 前の項目へ移動する' },
  { keys: 'Enter / Space', text: 'ボタンを押す' },
  { keys: 'Esc', text: 'ダイアログを閉じる' },
];
