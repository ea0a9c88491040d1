// The history screen's address for one day: a month to open and a day of it to bring into view
// ("/history?year=…&month=…&day=…"). Other screens link to a day with it; the history screen reads it back.

const pad2 = (n: number) => String(n).padStart(2, '0');

/** The history screen on the day's month, with the day in view. */
export function historyLink(date: string): string {
  const [year, month] = date.split('-').map(Number);
  return `/history?${new URLSearchParams({ year: String(year), month: String(month), day: date })}`;
}

export interface HistoryTarget {
  year: number;
  month: number;
  day: string | null;
}

/** The history screen's query: a month to open and optionally a day of it; null when there is none valid. */
export function parseHistoryTarget(search: string): HistoryTarget | null {
  const params = new URLSearchParams(search);
  const year = Number(params.get('year'));
  const month = Number(params.get('month'));
  if (!Number.isInteger(year) || year < 1 || year > 9999 || !Number.isInteger(month) || month < 1 || month > 12) return null;
  const day = params.get('day');
  const prefix = `${String(year).padStart(4, '0')}-${pad2(month)}-`;
  const valid = day !== null && /^\d{4}-\d{2}-\d{2}$/.test(day) && day.startsWith(prefix);
  return { year, month, day: valid ? day : null };
}
