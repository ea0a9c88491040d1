import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { categories } from '../../../src/lib/categories';
import type { HistoryRecord } from '../../../src/lib/commands';
import { recordDialogRequest, startDesktop, takeRecordDialogRequest } from '../../../src/lib/desktop/publisher';
import type { ClockState } from '../../../src/lib/desktop/publish';
import { usePreferences } from '../../../src/lib/preferences/store';
import { currentPath, navigate } from '../../../src/lib/router';
import * as session from '../../../src/lib/session';
import { answer, category } from '../../support/categories';
import { manualClock } from '../../support/clock';
import { installFakeBridge, profile, type FakeBridge } from '../../support/fakeBridge';
import { defaults } from '../../support/preferences';

const work = category(1, '仕事', 'duration');
const T0 = new Date(2026, 5, 12, 23, 58, 30).getTime();


const inAt = (datetime: string): HistoryRecord => ({
  id: 1,
  action: 'in',
  date: datetime.slice(0, 10),
  memo: '',
  category_id: 1,
  category_type: 'duration',
  datetime,
  created_at: '',
  updated_at: '',
});

let records: HistoryRecord[] = [];
let stop: (() => void) | null = null;
let bridge: FakeBridge;
const settle = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
  await new Promise((r) => setTimeout(r, 0));
};
const published = () => bridge.calls.filter((c) => c.cmd === 'publish_clock_state').map((c) => c.args.state as unknown as ClockState);

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  records = [];
  usePreferences(defaults());
  categories.set([]);
  bridge = installFakeBridge({
    get_categories: answer({ categories: [work] }),
    get_record_history: () => ({ success: true, records }),
    publish_clock_state: null,
  });
});
afterEach(() => {
  stop?.();
  stop = null;
  session.resetSession();
  takeRecordDialogRequest();
  vi.restoreAllMocks();
});

describe('the desktop publisher', () => {
  it('says signed out once that is known, and publishes the state on sign-in', async () => {
    const { clock } = manualClock(T0);
    stop = startDesktop({ clock });
    await settle();
    expect(published()).toEqual([]); // still checking the session
    session.setLoginStatus('NotLoggedIn');
    await settle();
    expect(published().map((s) => s.signed_in)).toEqual([false]);

    records = [inAt('2026-06-12T09:00:00+09:00')];
    session.setLoggedIn(profile);
    await settle();
    const last = published().at(-1)!;
    expect(last.signed_in).toBe(true);
    expect(last.user_id).toBe('u-1');
    expect(last.categories.map((c) => [c.name, c.state])).toEqual([['仕事', 'Working']]);

    session.setAuthError('期限切れ');
    await settle();
    expect(published().at(-1)!.signed_in).toBe(false);
  });

  it('reads again when the program says records changed, and at the turn of the work day', async () => {
    const { clock, advance } = manualClock(T0);
    session.setLoggedIn(profile);
    stop = startDesktop({ clock });
    await settle();
    expect(published().map((s) => s.categories[0].state)).toEqual(['NotStarted']);

    records = [inAt(new Date(T0).toISOString())];
    bridge.emit('records-changed', { origin: 'command-line' });
    await settle();
    expect(published().map((s) => s.categories[0].state)).toEqual(['NotStarted', 'Working']);

    // Minutes on, the same state: nothing to publish, nothing read.
    const reads = bridge.calls.length;
    advance(60_000);
    await settle();
    expect(published()).toHaveLength(2);
    expect(bridge.calls.length).toBe(reads);
    // Past midnight the work day is another: published without reading again.
    advance(2 * 60_000);
    await settle();
    expect(published()).toHaveLength(3);
    expect(published()[2].work_day).toBe('2026-06-13');
    expect(bridge.calls.length).toBe(reads + 1);
  });

  it("keeps the last state when the records cannot be read", async () => {
    const { clock } = manualClock(T0);
    session.setLoggedIn(profile);
    stop = startDesktop({ clock });
    await settle();
    bridge.set('get_record_history', { success: false, error: 'connect refused' });
    bridge.emit('records-changed', { origin: 'tray' });
    await settle();
    expect(published()).toHaveLength(1);
  });

  it("takes the tray's one-shot entry to the time clock, which opens the dialog", async () => {
    const { clock } = manualClock(T0);
    stop = startDesktop({ clock });
    navigate('/history');
    bridge.emit('open-record-dialog', { categoryId: 3, action: 'log' });
    expect(get(recordDialogRequest)).toEqual({ categoryId: 3, action: 'log' });
    expect(get(currentPath)).toBe('/');
    bridge.emit('open-record-dialog', { categoryId: 'x' });
    expect(get(recordDialogRequest)).toEqual({ categoryId: 3, action: 'log' });
  });
});
