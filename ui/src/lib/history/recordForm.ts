// What the add and edit dialogs send: their fields as the user types them, and the arguments of `record` and
// `update_record` built from them.

const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

/** The dialogs' value field: a decimal number, or null when the field is empty or not a number. */
export function parseValue(input: string | number | null | undefined): number | null {
  if (typeof input === 'number') return Number.isFinite(input) ? input : null;
  if (input == null) return null;
  const trimmed = input.trim();
  if (!DECIMAL.test(trimmed)) return null;
  const n = Number(trimmed);
  return Number.isFinite(n) ? n : null;
}

/** What the add and edit dialogs hold while the user types. `value` is the value field's text. */
export interface RecordFormFields {
  categoryId: number | null;
  action: string;
  memo: string;
  value: string;
}

export interface NewRecordArgs {
  action: string;
  categoryId: number;
  memo: string | null;
  slackUserId: null;
  value: number | null;
}

export interface RecordUpdateArgs {
  id: number;
  action: string;
  datetime: string;
  memo: string;
  categoryId: number | null;
  value: number | null;
}

/**
 * The `record` arguments of the add dialog; null while no category is selected. A one-shot category only
 * takes "log", whatever the (hidden) action selector still holds. The record takes the current time.
 */
export function newRecordArgs(fields: RecordFormFields, categoryType: string | null | undefined): NewRecordArgs | null {
  if (fields.categoryId == null) return null;
  return {
    action: categoryType === 'one_shot' ? 'log' : fields.action,
    categoryId: fields.categoryId,
    memo: fields.memo === '' ? null : fields.memo,
    slackUserId: null,
    value: parseValue(fields.value),
  };
}

/** The `update_record` arguments of the edit dialog. The memo is always sent, empty to clear it. */
export function recordUpdateArgs(id: number, datetime: string, fields: RecordFormFields): RecordUpdateArgs {
  return {
    id,
    action: fields.action,
    datetime,
    memo: fields.memo,
    categoryId: fields.categoryId ?? null,
    value: parseValue(fields.value),
  };
}
