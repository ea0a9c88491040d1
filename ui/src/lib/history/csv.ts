// A month as spreadsheet text: the records, one row each, then the monthly report, then the attendance of
// each work day. UTF-8 with a byte-order
// mark and CRLF line ends, because that is what makes common spreadsheet programs read Japanese text as
// such; fields quoted by the usual CSV rules. Pure: the screen hands the text to the window to save.

import { TYPE_LABELS, type CategoryType } from '../categories';
import type { HistoryRecord } from '../commands';
import { historyActionLabel } from './actions';
import { rowTime } from './list';
import type { Attendance } from '../attendance/summary';
import { formatValue, type CategorySummary } from './report';

export const BOM = '\uFEFF';
export const CRLF = '\r\n';

// A cell starting with one of these is read as a formula by spreadsheet programs; a leading apostrophe
// makes it text again. Tab and carriage return count too: some programs drop them and read what follows.
const FORMULA_START = /^[=+\-@\t\r]/;

/**
 * One field. Text that could start a formula gets the apostrophe guard; a field holding a comma, a quote
 * or a line break is quoted, with quotes doubled. Numbers are written as they are (a negative value stays
 * a number).
 */
export function csvField(value: string | number | null | undefined): string {
  if (value == null) return '';
  if (typeof value === 'number') return Number.isFinite(value) ? formatValue(value) : '';
  const text = FORMULA_START.test(value) ? `'${value}` : value;
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

export function csvRow(fields: readonly (string | number | null | undefined)[]): string {
  return fields.map(csvField).join(',');
}

export const RECORD_HEADER = ['日付', '時刻', 'カテゴリー', 'タイプ', 'アクション', '値', '単位', 'メモ'] as const;
export const REPORT_HEADER = ['カテゴリー', 'タイプ', '合計', '単位', '活動日数', '未完了日数'] as const;
export const ATTENDANCE_HEADER = ['日付', '実働(分)', '休憩(分)', '所定(分)', '残業(分)', '深夜(分)'] as const;

function typeLabel(type: string | null | undefined): string {
  if (type == null) return '';
  return Object.hasOwn(TYPE_LABELS, type) ? TYPE_LABELS[type as CategoryType] : type;
}

/** Oldest first; records whose date-time cannot be read keep their place after the readable ones. */
function chronological(records: readonly HistoryRecord[]): HistoryRecord[] {
  const at = (r: HistoryRecord) => Date.parse(r.datetime);
  return records
    .map((record, index) => ({ record, index, at: at(record) }))
    .sort((a, b) => {
      const aOk = Number.isFinite(a.at);
      const bOk = Number.isFinite(b.at);
      if (aOk && bOk && a.at !== b.at) return a.at - b.at;
      if (aOk !== bOk) return aOk ? -1 : 1;
      return a.index - b.index;
    })
    .map((e) => e.record);
}

export function recordRow(record: HistoryRecord, timeZone?: string): (string | number | null)[] {
  return [
    record.date,
    rowTime(record.datetime, timeZone),
    record.category_name || '',
    typeLabel(record.category_type),
    historyActionLabel(record.action),
    record.value ?? null,
    record.unit || '',
    record.memo || '',
  ];
}

export function reportRow(summary: CategorySummary): (string | number | null)[] {
  const duration = summary.type === 'duration';
  return [
    summary.name,
    typeLabel(summary.type),
    summary.total,
    duration ? '分' : (summary.unit ?? ''),
    duration ? summary.activeDays : null,
    duration ? summary.days.filter((d) => d.incomplete).length : null,
  ];
}

/** The attendance section's rows: one per work day, then the month's totals. Minutes, as numbers. */
export function attendanceRows(attendance: Attendance): (string | number)[][] {
  return [
    ...attendance.days.map((d) => [d.date, d.worked, d.breaks, d.target, d.overtime, d.night]),
    ['合計', attendance.worked, attendance.breaks, attendance.target, attendance.overtime, attendance.night],
  ];
}

/**
 * The whole file: the records section, an empty line, then the report section, each with its header, and,
 * given the month's attendance, an empty line and its section. `timeZone` is for tests; the screen writes
 * times in the machine's zone, as the list shows them.
 */
export function monthCsv(records: readonly HistoryRecord[], report: readonly CategorySummary[], timeZone?: string, attendance?: Attendance): string {
  const lines = [csvRow(RECORD_HEADER), ...chronological(records).map((r) => csvRow(recordRow(r, timeZone)))];
  lines.push('', csvRow(REPORT_HEADER), ...report.map((s) => csvRow(reportRow(s))));
  if (attendance) lines.push('', csvRow(ATTENDANCE_HEADER), ...attendanceRows(attendance).map(csvRow));
  return BOM + lines.join(CRLF) + CRLF;
}

export function csvFileName(year: number, month: number): string {
  return `tarnwick-${String(year).padStart(4, '0')}-${String(month).padStart(2, '0')}.csv`;
}
