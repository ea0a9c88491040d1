import { describe, expect, it } from 'vitest';
import type { HistoryRecord } from '../../../src/lib/commands';
import { BOM, csvField, csvFileName, monthCsv } from '../../../src/lib/history/csv';
import { monthReport, monthlyReport } from '../../../src/lib/history/report';
import { DEFAULT_PREFERENCES } from '../../../src/lib/preferences';

// A small reader by the usual rules, to show that what is written comes back as it was.
function parseCsv(text: string): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') (field += '"'), i++;
      else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') row.push(field), (field = '');
    else if (c === '\r' && text[i + 1] === '\n') row.push(field), rows.push(row), (row = []), (field = ''), i++;
    else field += c;
  }
  return rows;
}

describe('csvField', () => {
  it.each([
    ['plain', 'plain'],
    ['a,b', '"a,b"'],
    ['say "hi"', '"say ""hi"""'],
    ['two\nlines', '"two\nlines"'],
    ['cr\r\nlf', '"cr\r\nlf"'],
    ['🍣 寿司', '🍣 寿司'],
    ['=SUM(A1:A2)', "'=SUM(A1:A2)"],
    ['+1', "'+1"],
    ['-1', "'-1"],
    ['@cmd', "'@cmd"],
    ['=1,"x"', `"'=1,""x"""`],
    [-2.5, '-2.5'],
    [0.1 + 0.2, '0.3'],
    [null, ''],
  ])('%j → %j', (value, expected) => {
    expect(csvField(value)).toBe(expected);
  });

  it.each(['a,b', 'say "hi"', 'line\nbreak', 'x\r\ny', '🍣,"🍺"\n'])('%j survives a round trip', (memo) => {
    expect(parseCsv(`${csvField(memo)},end\r\n`)).toEqual([[memo, 'end']]);
  });
});

describe('monthCsv', () => {
  const base = { category_id: 1, category_name: '仕事', category_type: 'duration', category_color: '#007aff', created_at: '', updated_at: '' };
  const records: HistoryRecord[] = [
    { ...base, id: 2, action: 'out', date: '2026-12-01', datetime: '2026-12-01T18:00:00+09:00', memo: 'done, "really"' },
    { ...base, id: 1, action: 'in', date: '2026-12-01', datetime: '2026-12-01T09:00:00+09:00', memo: '' },
    { ...base, id: 3, action: 'in', date: '2026-12-02', datetime: '2026-12-02T09:00:00+09:00', memo: '=HYPERLINK("x")' },
    { id: 4, category_id: 2, category_name: '水', category_type: 'one_shot', unit: 'L', value: 1.5, action: 'log', date: '2026-12-02', datetime: '2026-12-02T10:00:00+09:00', memo: '🍵\n2杯', created_at: '', updated_at: '' },
  ];
  const text = monthCsv(records, monthlyReport(records), 'Asia/Tokyo');

  it('starts with a byte-order mark and ends every line with CRLF', () => {
    expect(text.startsWith(BOM)).toBe(true);
    expect(text.endsWith('\r\n')).toBe(true);
    expect(text.replace(/"[^"]*"/g, '').split('\n').every((line, i, all) => i === all.length - 1 || line.endsWith('\r'))).toBe(true);
  });

  it('writes the records oldest first, then the report', () => {
    expect(parseCsv(text.slice(1))).toEqual([
      ['日付', '時刻', 'カテゴリー', 'タイプ', 'アクション', '値', '単位', 'メモ'],
      ['2026-12-01', '09:00', '仕事', '時間タイプ', '開始', '', '', ''],
      ['2026-12-01', '18:00', '仕事', '時間タイプ', '終了', '', '', 'done, "really"'],
      ['2026-12-02', '09:00', '仕事', '時間タイプ', '開始', '', '', `'=HYPERLINK("x")`],
      ['2026-12-02', '10:00', '水', '単発タイプ', 'ログ', '1.5', 'L', '🍵\n2杯'],
      [''],
      ['カテゴリー', 'タイプ', '合計', '単位', '活動日数', '未完了日数'],
      ['仕事', '時間タイプ', '540', '分', '1', '1'],
      ['水', '単発タイプ', '1.5', 'L', '', ''],
    ]);
  });

  it("adds each work day's attendance, a night shift on the evening it began, and the month's totals", () => {
    const night = [
      { ...base, id: 5, action: 'in', date: '2026-12-03', datetime: '2026-12-03T22:00:00+09:00', memo: '' },
      { ...base, id: 6, action: 'out', date: '2026-12-04', datetime: '2026-12-04T07:00:00+09:00', memo: '' },
    ];
    const month = [...records, ...night];
    const { summaries, attendance } = monthReport(month, DEFAULT_PREFERENCES, { year: 2026, month: 12 });
    const rows = parseCsv(monthCsv(month, summaries, 'Asia/Tokyo', attendance).slice(1));
    expect(rows.slice(rows.findIndex((r) => r[0] === '日付' && r[1] === '実働(分)'))).toEqual([
      ['日付', '実働(分)', '休憩(分)', '所定(分)', '残業(分)', '深夜(分)'],
      ['2026-12-01', '540', '0', '480', '60', '0'],
      ['2026-12-03', '540', '0', '480', '60', '420'],
      ['合計', '1080', '0', '960', '120', '420'],
    ]);
  });

  it('names the file after the month', () => {
    expect(csvFileName(2026, 3)).toBe('tarnwick-2026-03.csv');
  });
});
