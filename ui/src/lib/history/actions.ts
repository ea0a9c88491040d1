// The actions of the history screen: their labels and badge tones, and which ones the add and edit dialogs
// offer for a category's type.

export const WORK_ACTIONS = ['in', 'break', 'back', 'out', 'log'] as const;

export const HISTORY_ACTION_LABELS: Readonly<Record<string, string>> = Object.freeze({
  in: '開始',
  break: '休憩開始',
  back: '休憩終了',
  out: '終了',
  log: 'ログ',
});

export type BadgeTone = 'green' | 'orange' | 'teal' | 'red' | 'purple' | 'grey';

const ACTION_TONES: Readonly<Record<string, BadgeTone>> = Object.freeze({
  in: 'green',
  break: 'orange',
  back: 'teal',
  out: 'red',
  log: 'purple',
});

// Own keys only: an action called "toString" or "constructor" must not pick up Object.prototype members.
export function historyActionLabel(action: string): string {
  return Object.hasOwn(HISTORY_ACTION_LABELS, action) ? HISTORY_ACTION_LABELS[action] : action;
}

export function actionBadgeTone(action: string): BadgeTone {
  return Object.hasOwn(ACTION_TONES, action) ? ACTION_TONES[action] : 'grey';
}

/** The actions the add and edit dialogs offer for the selected category's type (null: no category). */
export function allowedActions(categoryType: string | null | undefined): string[] {
  if (categoryType === 'duration') return WORK_ACTIONS.filter((a) => a !== 'log');
  if (categoryType === 'one_shot') return ['log'];
  return [...WORK_ACTIONS];
}

/** The action to keep selected after the category changed: the current one while still allowed. */
export function actionAfterCategoryChange(current: string, categoryType: string | null | undefined): string {
  const allowed = allowedActions(categoryType);
  return allowed.includes(current) ? current : allowed[0];
}
