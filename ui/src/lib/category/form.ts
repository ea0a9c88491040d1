// The category dialog's fields, its checks, and the texts a failed operation leaves on screen.
import { DEFAULT_COLOR, type CategoryType } from '../categories';
import type { Category, CategoryResponse } from '../commands';
import { NETWORK_MESSAGE, isNetworkError } from '../errors';

export const NAME_MAX_LENGTH = 50;
export const UNIT_MAX_LENGTH = 20;
export const DURATION_UNITS = ['時間', '分'] as const;
export const FETCH_FAILED = 'カテゴリーの取得に失敗しました';

export interface CategoryForm {
  name: string;
  unit: string;
  color: string;
}

export function isCategoryType(value: string): value is CategoryType {
  return value === 'duration' || value === 'one_shot';
}

/** A new category of the given type: duration categories count hours unless changed, one-shot ones start without a unit. */
export function newForm(type: CategoryType): CategoryForm {
  return { name: '', unit: type === 'duration' ? DURATION_UNITS[0] : '', color: DEFAULT_COLOR };
}

/**
 * The fields of an existing category. A category without a colour gets the default one: the service takes
 * no category without a colour, so keeping "none" would make every save fail.
 */
export function formFromCategory(category: Category): CategoryForm {
  return { name: category.name, unit: category.unit ?? '', color: category.color || DEFAULT_COLOR };
}

/**
 * The choices of the duration unit selector. A unit set elsewhere that is neither of the two stays offered,
 * so saving a renamed category does not silently drop or change it.
 */
export function durationUnitOptions(current: string): string[] {
  const units: string[] = [...DURATION_UNITS];
  return current && !units.includes(current) ? [...units, current] : units;
}

export function canSubmit(form: CategoryForm, saving: boolean): boolean {
  return !saving && form.name.trim() !== '' && form.unit.trim() !== '';
}

/** Each field's problem, or null where there is none: the dialog shows it under a field the user touched. */
export function fieldProblems(form: CategoryForm): { name: string | null; unit: string | null } {
  return {
    name: form.name.trim() ? null : 'カテゴリー名を入力してください',
    unit: form.unit.trim() ? null : '単位を入力してください',
  };
}

/** The first problem with the fields, or null when they can be sent. */
export function validateForm(form: CategoryForm): string | null {
  const problems = fieldProblems(form);
  return problems.name ?? problems.unit;
}

/** What the dialog shows for an unsuccessful create or update: the service's field errors, its message, or the fallback. */
export function dialogFailureText(result: CategoryResponse, fallback: string): string {
  const errors = (result as { errors?: unknown }).errors;
  if (Array.isArray(errors) && errors.length > 0) return errors.map(String).join(', ');
  return result.message || fallback;
}

/**
 * What the screen shows when the list could not be loaded: the network message for network trouble,
 * otherwise the failure's own text, or the general fallback.
 */
export function fetchFailureText(result: CategoryResponse | null): string {
  const text = result?.error || result?.message || '';
  if (!text) return FETCH_FAILED;
  return isNetworkError(text) ? NETWORK_MESSAGE : text;
}
