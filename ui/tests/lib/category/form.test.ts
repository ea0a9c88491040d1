import { describe, expect, it } from 'vitest';
import { DEFAULT_COLOR, PALETTE } from '../../../src/lib/categories';
import {
  canSubmit,
  dialogFailureText,
  durationUnitOptions,
  fetchFailureText,
  formFromCategory,
  newForm,
  validateForm,
  type CategoryForm,
} from '../../../src/lib/category/form';
import type { Category, CategoryResponse } from '../../../src/lib/commands';

const NETWORK = 'ネットワークエラーが発生しました。接続を確認してください。';
const response = (extra: Partial<CategoryResponse> & Record<string, unknown>): CategoryResponse => ({
  success: false,
  category: null,
  categories: null,
  message: null,
  error: null,
  ...extra,
});

describe('category form', () => {
  it('starts a new category with the first palette colour, hours for durations and no unit for one-shots', () => {
    expect(DEFAULT_COLOR).toBe('#007aff');
    expect(PALETTE.map((p) => p.label)).toEqual(['ブルー', 'グリーン', 'オレンジ', 'レッド', 'パープル', 'ティール', 'ピンク', 'グレー']);
    expect(newForm('duration')).toEqual({ name: '', unit: '時間', color: '#007aff' });
    expect(newForm('one_shot')).toEqual({ name: '', unit: '', color: '#007aff' });
  });

  it.each<[string, Partial<Category>, CategoryForm]>([
    ['all fields', { name: '読書', unit: 'ページ', color: '#ff2d55' }, { name: '読書', unit: 'ページ', color: '#ff2d55' }],
    ['no unit and no colour', { name: '散歩', unit: null, color: null }, { name: '散歩', unit: '', color: '#007aff' }],
  ])('takes an existing category with %s', (_, fields, form) => {
    expect(formFromCategory(fields as Category)).toEqual(form);
  });

  it.each<[string, string[]]>([
    ['時間', ['時間', '分']],
    ['', ['時間', '分']],
    ['hours', ['時間', '分', 'hours']],
  ])('duration unit choices for %j', (current, options) => {
    expect(durationUnitOptions(current)).toEqual(options);
  });

  it.each<[string, CategoryForm, boolean, string | null]>([
    ['a name and a unit', { name: '読書', unit: '回', color: '' }, true, null],
    ['a name of spaces', { name: '  \u3000 ', unit: '回', color: '' }, false, 'カテゴリー名を入力してください'],
    ['an empty unit', { name: '読書', unit: '', color: '' }, false, '単位を入力してください'],
    ['a unit of spaces', { name: '読書', unit: '  ', color: '' }, false, '単位を入力してください'],
    ['neither', { name: '', unit: '', color: '' }, false, 'カテゴリー名を入力してください'],
  ])('%s', (_, form, sendable, problem) => {
    expect(canSubmit(form, false)).toBe(sendable);
    expect(canSubmit(form, true)).toBe(false);
    expect(validateForm(form)).toBe(problem);
  });

  it.each<[string, CategoryResponse, string]>([
    ['errors first, joined', response({ errors: ['a', 'b'], message: 'm' }), 'a, b'],
    ['an empty errors list falls through to the message', response({ errors: [], message: 'm' }), 'm'],
    ['the fallback last', response({ error: 'HTTP 500' }), '作成に失敗しました'],
  ])('dialog failure text: %s', (_, result, text) => {
    expect(dialogFailureText(result, '作成に失敗しました')).toBe(text);
  });

  it.each<[string, CategoryResponse | null, string]>([
    ['the result error', response({ error: 'HTTP 500', message: 'm' }), 'HTTP 500'],
    ['a thrown text', response({ message: 'アクセストークンが見つかりません。ログインしてください。' }), 'アクセストークンが見つかりません。ログインしてください。'],
    ['network trouble', response({ error: 'error sending request for url' }), NETWORK],
    ['success without a list', response({ success: true }), 'カテゴリーの取得に失敗しました'],
    ['nothing at all', null, 'カテゴリーの取得に失敗しました'],
  ])('load failure text: %s', (_, result, text) => {
    expect(fetchFailureText(result)).toBe(text);
  });
});
