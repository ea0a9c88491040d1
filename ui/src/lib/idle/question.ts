// The away-from-the-desk question's calls and texts. The program asks it (in this window and as a
// notification) when the user comes back after a stretch without input while a category was working; the
// page follows the question the program holds, so an answer given on the notification closes the dialog and
// an extended question reads as extended. The answer records on the program's side; the screens follow
// through "records-changed".

import { invoke, listen } from '../bridge';
import type { IdleQuestion } from '../commands';
import { errorText } from '../errors';

export const IDLE_TITLE = '離席の確認';

export type IdleAnswer = 'keep' | 'as_break' | 'end';

/** Calls `show` with the open question now and after every change (null: none is open); returns the unsubscribe. */
export function followQuestion(show: (question: IdleQuestion | null) => void): () => void {
  let changed = false;
  const stop = listen<{ question: IdleQuestion | null }>('idle-question', (state) => {
    changed = true;
    show(state?.question ?? null);
  });
  invoke('get_idle_question')
    .then((state) => {
      // An event that came meanwhile is newer than this answer.
      if (!changed) show(state.question ?? null);
    })
    .catch((error) => console.error('離席の確認を読めませんでした:', error));
  return stop;
}

/** Answers the question. Null when it is done; otherwise the text for the dialog's error area. */
export async function answerQuestion(id: number, answer: IdleAnswer): Promise<string | null> {
  try {
    const result = await invoke('answer_idle_question', { id, answer });
    return result.success ? null : result.message;
  } catch (error) {
    return errorText(error);
  }
}
