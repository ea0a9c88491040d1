// The time clock screen's side of the desktop: it follows records made from the tray or the command line, and
// opens the record dialog the tray's one-shot entry asks for.
import { flushSync, mount, tick, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { categories } from '../../../src/lib/categories';
import { localDateText } from '../../../src/lib/clock/timeclock';
import type { HistoryRecord } from '../../../src/lib/commands';
import { startDesktop, takeRecordDialogRequest } from '../../../src/lib/desktop/publisher';
import Home from '../../../src/routes/Home.svelte';
import { answer, category, reading } from '../../support/categories';
import { installFakeBridge, type FakeBridge } from '../../support/fakeBridge';

const TODAY = localDateText(new Date());
const work = category(1, '仕事', 'duration');
const started: HistoryRecord = {
  id: 1,
  action: 'in',
  date: TODAY,
  memo: '',
  category_id: 1,
  category_type: 'duration',
  datetime: `${TODAY}T00:00:01`,
  created_at: '',
  updated_at: '',
};

let app: Record<string, unknown> | null = null;
let stop: (() => void) | null = null;
let records: HistoryRecord[] = [];
const settle = async () => {
  for (let i = 0; i < 10; i++) await tick();
  await new Promise((r) => setTimeout(r, 0));
  flushSync();
};
const badge = () => document.querySelector('li.row .badge')?.textContent ?? null;

async function open(): Promise<FakeBridge> {
  const bridge = installFakeBridge({
    get_access_token: 'jwt',
    get_categories: answer({ categories: [work, reading] }),
    get_record_history: () => ({ success: true, records }),
  });
  stop = startDesktop();
  app = mount(Home, { target: document.body });
  await settle();
  return bridge;
}

beforeEach(() => {
  categories.set([]);
  records = [];
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  if (app) unmount(app);
  app = null;
  stop?.();
  stop = null;
  takeRecordDialogRequest();
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

describe('the time clock and the desktop', () => {
  it('reads its states again after a record from the tray or the command line, not after its own', async () => {
    const bridge = await open();
    expect(badge()).toBeNull();
    records = [started];
    bridge.emit('records-changed', { origin: 'window' });
    await settle();
    expect(badge()).toBeNull();
    bridge.emit('records-changed', { origin: 'command-line' });
    await settle();
    expect(badge()).toBe('計測中');
  });

  it("opens the record dialog the tray's one-shot entry asks for", async () => {
    const bridge = await open();
    bridge.emit('open-record-dialog', { categoryId: reading.id, action: 'log' });
    await settle();
    expect(document.querySelector('[role="dialog"] h2')?.textContent).toBe('読書 - 記録');
  });
});
