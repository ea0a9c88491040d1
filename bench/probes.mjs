// What the bench runs inside a page, the window's and Chromium's alike. Each function here is sent as its
// source text (WebDriver scripts, a script the peer's server serves), so it uses nothing from outside
// itself.
//
// A frame figure runs from the input (performance.now() when the event reaches the window, in the capture
// phase, before the page's own handlers; or when the bench itself changes the page) to the second animation
// frame callback after the change: the first frame that shows the change has been painted by the time the
// next frame's callbacks run. Where a change was made decides its frame: changes are seen as they happen (a
// mutation observer and input events), and one made while this frame's callbacks run is painted in this
// frame, one made between frames in the next, so a change made in another animation frame callback is not
// counted a frame late.

/**
 * Arms a measurement in the page; window.__benchProbe.wait(done) hands over its result once every mark is
 * timed: { marks: { name: ms }, rows, frames? } or { error }.
 *
 * plan: {
 *   trigger: 'click' | 'keydown' | 'now'    the next such event at the window starts the clock; 'now' starts
 *                                           it at once, then sets `select` ([[aria-label, value], …]: each
 *                                           <select> so labelled to the value, with a change event)
 *   marks: { name: condition }              timed when the condition first holds
 *   settle: { after, quiet, name }          timed at the frame that painted the page's last change, once no
 *                                           change has come for `quiet` ms after mark `after`
 *   timeout: ms, trace: bool                trace: each frame's time and the rows in the DOM then
 * }
 * condition: { dialog: name } a visible dialog of that accessible name | { noDialog: true } |
 *   { text } the page's visible text holds it | { colour: { id, value } } that element's background colour |
 *   { countAbove: { prefix, count } } the element whose accessible name starts with prefix names a count
 *   ("…N件") above count | { labelPrefix } a visible element on screen whose accessible name starts so |
 *   { targetLength: n } the input's target holds n characters | { all: [condition, …] }
 */
export function armProbe(plan) {
  const previous = window.__benchProbe;
  if (previous && previous.stop) previous.stop();
  const norm = (s) => (s || '').replace(/\s+/g, ' ').trim();
  // Shown: laid out, not hidden, and not wholly transparent. A dialog that fades in is at opacity 0 in the
  // frame that adds it; it shows in the first frame whose opacity (its own times its ancestors') is above 0.
  const visible = (el) => {
    if (!el || el.getClientRects().length === 0) return false;
    const style = getComputedStyle(el);
    if (style.visibility === 'hidden' || style.visibility === 'collapse') return false;
    let opacity = 1;
    for (let e = el; e && e.nodeType === 1; e = e.parentElement) opacity *= Number(getComputedStyle(e).opacity);
    return opacity > 0;
  };
  const onScreen = (el) => {
    const r = el.getBoundingClientRect();
    return r.bottom > 0 && r.top < innerHeight && r.right > 0 && r.left < innerWidth;
  };
  const nameOf = (el) => {
    const aria = el.getAttribute('aria-label');
    if (aria) return norm(aria);
    const ids = el.getAttribute('aria-labelledby');
    if (ids) return norm(ids.split(/\s+/).map((id) => (document.getElementById(id) || {}).textContent || '').join(' '));
    return norm(el.innerText);
  };
  const byPrefix = (prefix) => document.querySelector(`[aria-label^=${JSON.stringify(prefix)}]`);
  const dialogs = () => [...document.querySelectorAll('[role="dialog"], dialog')].filter(visible);
  let target = null;
  const holds = (c) => {
    if (c.all) return c.all.every(holds);
    if (c.dialog !== undefined) return dialogs().some((el) => nameOf(el) === c.dialog);
    if (c.noDialog) return dialogs().length === 0;
    if (c.text !== undefined) return (document.body.innerText || '').includes(c.text);
    if (c.colour) {
      const el = document.getElementById(c.colour.id);
      return !!el && getComputedStyle(el).backgroundColor === c.colour.value;
    }
    if (c.countAbove) {
      const el = byPrefix(c.countAbove.prefix);
      const m = el && /(\d+)件/.exec(el.getAttribute('aria-label'));
      return !!m && Number(m[1]) > c.countAbove.count;
    }
    if (c.labelPrefix !== undefined) {
      const el = byPrefix(c.labelPrefix);
      return visible(el) && onScreen(el);
    }
    if (c.targetLength !== undefined) return !!target && typeof target.value === 'string' && target.value.length === c.targetLength;
    throw new Error(`no such condition: ${JSON.stringify(c)}`);
  };
  const rows = () => document.querySelectorAll('[aria-label^="編集"]').length;

  const probe = { result: null, waiting: [] };
  window.__benchProbe = probe;
  let t0 = null;
  let frame = 0;
  let inFrame = false; // this frame's callbacks are running: what changes now is painted in this frame
  const frameAt = [];
  const seen = {}; // mark → the frame that first showed it
  const marks = {};
  const frames = [];
  let lastChange = null; // { frame, at }
  let settledFrom = null;
  let done = false;
  const paintedIn = () => (inFrame ? frame : frame + 1);
  const check = () => {
    if (t0 === null || done) return;
    for (const [name, c] of Object.entries(plan.marks)) {
      if (seen[name] === undefined && holds(c)) seen[name] = paintedIn();
    }
  };
  const observer = new MutationObserver(() => {
    if (t0 === null || done) return;
    lastChange = { frame: paintedIn(), at: performance.now() };
    check();
  });
  const channel = new MessageChannel();
  channel.port1.onmessage = () => (inFrame = false);
  const finish = (result) => {
    if (done) return;
    done = true;
    observer.disconnect();
    removeEventListener('input', check, true);
    if (plan.trigger !== 'now') removeEventListener(plan.trigger, onTrigger, true);
    probe.result = { ...result, rows: rows(), ...(plan.trace ? { frames } : {}) };
    for (const fn of probe.waiting) fn(probe.result);
  };
  probe.stop = () => finish({ error: 'stopped' });
  probe.wait = (fn) => (probe.result ? fn(probe.result) : probe.waiting.push(fn));
  const onFrame = () => {
    if (done) return;
    frame += 1;
    inFrame = true;
    frameAt[frame] = performance.now();
    check();
    channel.port2.postMessage(0);
    for (const [name, f] of Object.entries(seen)) {
      if (marks[name] === undefined && frameAt[f + 1] !== undefined) marks[name] = frameAt[f + 1] - t0;
    }
    const s = plan.settle;
    if (s && marks[s.after] !== undefined && marks[s.name] === undefined) {
      settledFrom ??= performance.now();
      const last = lastChange && lastChange.frame >= seen[s.after] ? lastChange : { frame: seen[s.after], at: settledFrom };
      if (performance.now() - Math.max(last.at, settledFrom) >= s.quiet && frameAt[last.frame + 1] !== undefined) {
        marks[s.name] = frameAt[last.frame + 1] - t0;
      }
    }
    if (plan.trace) frames.push([Math.round(frameAt[frame] - t0), rows()]);
    const wanted = [...Object.keys(plan.marks), ...(s ? [s.name] : [])];
    if (wanted.every((name) => marks[name] !== undefined)) return finish({ marks });
    if (performance.now() - t0 > plan.timeout) return finish({ error: `not seen within ${plan.timeout} ms: ${wanted.filter((n) => marks[n] === undefined).join(', ')}`, marks });
    requestAnimationFrame(onFrame);
  };
  const begin = () => {
    t0 = performance.now();
    observer.observe(document.documentElement, { subtree: true, childList: true, characterData: true, attributes: true });
    addEventListener('input', check, true);
    requestAnimationFrame(onFrame);
  };
  function onTrigger(event) {
    if (t0 !== null) return;
    target = event.target;
    begin();
  }
  if (plan.trigger === 'now') {
    begin();
    for (const [label, value] of plan.select || []) {
      const el = document.querySelector(`select[aria-label=${JSON.stringify(label)}]`);
      if (!el) return finish({ error: `no select labelled ${label}` });
      if (el.value === String(value)) continue;
      el.value = String(value);
      el.dispatchEvent(new Event('change', { bubbles: true }));
    }
    check();
  } else {
    addEventListener(plan.trigger, onTrigger, true);
    setTimeout(() => t0 === null && finish({ error: `no ${plan.trigger} came within ${plan.timeout} ms` }), plan.timeout);
  }
  return true;
}

/**
 * Resolves with the ms of `count` full-window changes: a translucent box over the whole window (the kind a
 * dialog's backdrop is) added, timed to the second animation frame after; taken away and a few frames let
 * pass between them. Also when each was added (`wall`, epoch ms, to find it on the screen) and { width,
 * height } of the window's page.
 */
export function fullWindowFrames(count) {
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  return (async () => {
    const out = [];
    const wall = [];
    for (let i = 0; i < count; i++) {
      const box = document.createElement('div');
      box.style.cssText = 'position:fixed;inset:0;z-index:2147483000;pointer-events:none;background:rgb(15 23 42 / 0.45)';
      await frame();
      await pause(50);
      wall.push(Date.now());
      const t = performance.now();
      document.body.append(box);
      await frame();
      await frame();
      out.push(performance.now() - t);
      box.remove();
      for (let k = 0; k < 10; k++) await frame();
      await pause(100);
    }
    return { ms: out, wall, width: innerWidth, height: innerHeight };
  })();
}

/**
 * Resolves with the ms from sending a command through the page's bridge to its answer parsed, and its error
 * (the bridge's, or the message of a result whose success is false).
 */
export function timedCommand(cmd, args) {
  const t = performance.now();
  return window.webkit.messageHandlers.invoke.postMessage(JSON.stringify({ cmd, args })).then(
    (reply) => {
      const ms = performance.now() - t;
      const answer = typeof reply === 'string' ? JSON.parse(reply) : reply;
      if (answer && 'error' in answer) return { ms, error: answer.error };
      const ok = answer && answer.ok;
      // A result that says it failed is a failure of the measurement too.
      if (ok && typeof ok === 'object' && ok.success === false) return { ms, error: ok.message || ok.error || 'success false' };
      return { ms, error: null };
    },
    (e) => ({ ms: -1, error: String(e) }),
  );
}

/** Resolves once the page has had `count` animation frames and then `ms` ms with no frame work of ours. */
export function settle(count, ms) {
  return (async () => {
    for (let i = 0; i < count; i++) await new Promise((r) => requestAnimationFrame(r));
    await new Promise((r) => setTimeout(r, ms));
    return true;
  })();
}
