import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { IdleQuestion } from '../../../src/lib/commands';
import { answerQuestion, followQuestion } from '../../../src/lib/idle/question';
import { installFakeBridge } from '../../support/fakeBridge';

const question = (id: number, minutes: number): IdleQuestion => ({
  id,
  idle_since: '2025-03-03T00:00:00+00:00',
  came_back: '2025-03-03T00:12:00+00:00',
  minutes,
  slept: false,
  category_ids: [7],
  message: `09:00から${minutes}分間操作がありませんでした`,
  keep: 'そのまま記録',
  as_break: '休憩として記録',
  end: '09:00で終了',
});

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('following the question', () => {
  it('shows the open question, then each change the program sends until unsubscribed', async () => {
    const bridge = installFakeBridge({ get_idle_question: { question: question(1, 12) } });
    const shown: (number | null)[] = [];
    const stop = followQuestion((q) => shown.push(q ? q.minutes : null));
    await vi.waitFor(() => expect(shown).toEqual([12]));
    bridge.emit('idle-question', { question: question(1, 21) });
    bridge.emit('idle-question', { question: null });
    stop();
    bridge.emit('idle-question', { question: question(2, 30) });
    expect(shown).toEqual([12, 21, null]);
  });

  it('keeps a change that came before the first read answered', async () => {
    let answer: (v: { question: IdleQuestion | null }) => void = () => {};
    const bridge = installFakeBridge({ get_idle_question: () => new Promise((resolve) => (answer = resolve)) });
    const shown: (number | null)[] = [];
    const stop = followQuestion((q) => shown.push(q ? q.id : null));
    bridge.emit('idle-question', { question: null });
    answer({ question: question(1, 12) });
    await Promise.resolve();
    await Promise.resolve();
    expect(shown).toEqual([null]);
    stop();
  });
});

describe('answering', () => {
  it.each([
    ['done', { success: true, message: '記録しました', recorded: 2, kept: 0 }, null],
    ['no longer open', { success: false, message: 'この確認はすでに閉じられています', recorded: 0, kept: 0 }, 'この確認はすでに閉じられています'],
  ])('%s', async (_name, result, expected) => {
    const bridge = installFakeBridge({ answer_idle_question: result });
    await expect(answerQuestion(3, 'as_break')).resolves.toBe(expected);
    expect(bridge.calls).toEqual([{ cmd: 'answer_idle_question', args: { id: 3, answer: 'as_break' } }]);
  });

  it('shows the error of a call that failed', async () => {
    installFakeBridge({
      answer_idle_question: () => {
        throw 'ネットワークエラーが発生しました。接続を確認してください。';
      },
    });
    await expect(answerQuestion(3, 'end')).resolves.toBe('ネットワークエラーが発生しました。接続を確認してください。');
  });
});
