// Saving a file the user names: the window shows its own save dialog and writes the bytes; the page only
// hands over a suggested name and the text. Goes through WebKit's script message handler "saveFile", which
// answers with a JSON object: {"saved": path}, {"cancelled": true} or {"error": text}.

export type SaveOutcome = { saved: string } | { cancelled: true };

interface SaveTransport {
  postMessage(message: string): Promise<string>;
}

function transport(): SaveTransport {
  const handler = (window.webkit?.messageHandlers as { saveFile?: SaveTransport } | undefined)?.saveFile;
  if (!handler) throw 'ファイルの保存はこのウィンドウでは利用できません';
  return handler;
}

/** Resolves with where the file went or that the user cancelled; rejects with the window's error text. */
export async function saveFile(suggestedName: string, content: string): Promise<SaveOutcome> {
  const reply = JSON.parse(await transport().postMessage(JSON.stringify({ suggestedName, content }))) as
    | { saved: string }
    | { cancelled: true }
    | { error: string };
  if ('error' in reply) throw reply.error;
  if ('saved' in reply && typeof reply.saved === 'string') return { saved: reply.saved };
  return { cancelled: true };
}
