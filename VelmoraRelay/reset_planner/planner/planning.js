// The reset planner's maths: which refills a scenario plans, what level of the weekly allowance is
// left over time at a given pace, and the figures the page shows. No page code here: the page
// (planner.js) and the tests (node --test) both load this file.
(function (exports) {
  'use strict';

  const HOUR = 3600e3;
  const DAY = 24 * HOUR;
  const WEEK = 7 * DAY;
  const MAX_CREDITS = 20;
  const MAX_PACE = 1000;
  const MAX_LEAD_HOURS = 168;
  const MAX_HORIZON = 366 * DAY;

  function finite(value, fallback) {
    const number = typeof value === 'number' ? value : Number.NaN;
    return Number.isFinite(number) ? number : fallback;
  }

  function clamp(value, low, high) {
    return Math.min(Math.max(value, low), high);
  }

  // A credit as the planner uses it; fields that are missing or unreadable take their defaults.
  function normalizeCredit(raw, index) {
    const credit = raw && typeof raw === 'object' ? raw : {};
    const expiresAt = finite(credit.expiresAt, null);
    const redeemAt = finite(credit.redeemAt, null);
    return {
      id: typeof credit.id === 'string' && credit.id ? credit.id : 'credit-' + (index + 1),
      name: typeof credit.name === 'string' && credit.name ? credit.name : 'Reset ' + (index + 1),
      enabled: credit.enabled !== false,
      expiresAt,
      redeemAt,
      redemptionMode: credit.redemptionMode === 'manual' ? 'manual' : 'expiry',
      expiryLeadHours: clamp(finite(credit.expiryLeadHours, 1), 0, MAX_LEAD_HOURS),
      autoPaceToExpiry: credit.autoPaceToExpiry !== false,
      paceBefore: clamp(finite(credit.paceBefore, 14), 0, MAX_PACE),
    };
  }

  // The scenario the page works on, from the application's initial state or a stored edit; none
  // when it has no usable time line.
  function normalizeScenario(raw) {
    if (!raw || typeof raw !== 'object')
      return null;
    const start = finite(raw.start, null);
    const end = finite(raw.end, null);
    if (start === null || end === null || !(end > start) || end - start > MAX_HORIZON)
      return null;
    let automaticAt = finite(raw.automaticAt, null);
    if (automaticAt === null || automaticAt <= start)
      automaticAt = start + WEEK;
    const credits = Array.isArray(raw.credits) ? raw.credits.slice(0, MAX_CREDITS).map(normalizeCredit) : [];
    return {
      name: typeof raw.name === 'string' ? raw.name : 'Reset Guidance',
      start,
      end,
      remaining: clamp(finite(raw.remaining, 100), 0, 100),
      automaticAt,
      normalPace: clamp(finite(raw.normalPace, 14), 0, MAX_PACE),
      currentNormalPace: clamp(finite(raw.currentNormalPace, 14), 0, MAX_PACE),
      futureNormalPace: clamp(finite(raw.futureNormalPace, 14), 0, MAX_PACE),
      autoCurrentNormalPace: raw.autoCurrentNormalPace !== false,
      autoFutureNormalPace: raw.autoFutureNormalPace !== false,
      trialPace: clamp(finite(raw.trialPace, 14), 0, MAX_PACE),
      credits,
    };
  }

  // When a credit is redeemed, or null when it is not planned (disabled, no expiry, or its time
  // falls outside the scenario).
  function redemptionTime(credit, scenario) {
    if (!credit.enabled || credit.expiresAt === null || credit.expiresAt <= scenario.start)
      return null;
    let at;
    if (credit.redemptionMode === 'manual' && credit.redeemAt !== null)
      at = credit.redeemAt;
    else
      at = credit.expiresAt - credit.expiryLeadHours * HOUR;
    at = clamp(at, scenario.start, credit.expiresAt);
    return at < scenario.end ? at : null;
  }

  // The refills in time order: automatic weekly resets and credit redemptions. A redemption
  // restarts the weekly window, so the next automatic reset comes a week after it; a redemption due
  // at the same moment as an automatic reset is not needed and is left out.
  function refills(scenario) {
    const pending = scenario.credits
      .map((credit) => ({ credit, at: redemptionTime(credit, scenario) }))
      .filter((entry) => entry.at !== null)
      .sort((a, b) => a.at - b.at);
    const result = [];
    let nextAutomatic = scenario.automaticAt;
    let last = scenario.start;
    while (true) {
      const credit = pending.length ? pending[0] : null;
      const creditAt = credit ? Math.max(credit.at, last) : Infinity;
      if (creditAt < nextAutomatic && creditAt < scenario.end) {
        pending.shift();
        result.push({ at: creditAt, kind: 'credit', creditId: credit.credit.id, name: credit.credit.name });
        nextAutomatic = creditAt + WEEK;
        last = creditAt;
        continue;
      }
      if (!(nextAutomatic < scenario.end))
        break;
      while (pending.length && Math.max(pending[0].at, last) === nextAutomatic)
        pending.shift();
      result.push({ at: nextAutomatic, kind: 'automatic', creditId: null, name: null });
      last = nextAutomatic;
      nextAutomatic += WEEK;
    }
    return result;
  }

  // The stretches between refills. `target` is the refill that closes a window (it may lie after
  // the scenario's end, when the window is cut there); `startLevel` is the level at `from`.
  function windows(scenario) {
    const list = refills(scenario);
    const result = [];
    let from = scenario.start;
    let startLevel = scenario.remaining;
    for (let i = 0; i <= list.length; i += 1) {
      const refill = i < list.length ? list[i] : null;
      // After the last refill the next one is the automatic reset a week later.
      const target = refill ? refill.at : i > 0 ? list[i - 1].at + WEEK : scenario.automaticAt;
      if (target > from)
        result.push({ from, to: Math.min(target, scenario.end), target, startLevel, refill, index: result.length });
      if (!refill)
        break;
      from = refill.at;
      startLevel = 100;
    }
    return result;
  }

  // The pace, in percent of the allowance per day, that the normal plan spends in a window.
  function plannedPace(scenario, window) {
    const days = (window.target - window.from) / DAY;
    const usesUp = days > 0 ? window.startLevel / days : 0;
    if (window.refill && window.refill.kind === 'credit') {
      const credit = scenario.credits.find((c) => c.id === window.refill.creditId);
      if (credit && !credit.autoPaceToExpiry)
        return credit.paceBefore;
      return usesUp;
    }
    if (window.index === 0)
      return scenario.autoCurrentNormalPace ? usesUp : scenario.currentNormalPace;
    return scenario.autoFutureNormalPace ? usesUp : scenario.futureNormalPace;
  }

  // The level over the scenario when each window is spent at `paceOf(window)` percent a day: the
  // points of the line (a corner where the level reaches 0), the level left unused at each refill,
  // the time spent at 0 and the allowance used.
  function simulate(scenario, paceOf) {
    const points = [];
    let unused = 0;
    let emptyTime = 0;
    let used = 0;
    for (const window of windows(scenario)) {
      const pace = Math.max(paceOf(window), 0);
      const span = window.to - window.from;
      const reachesZeroAfter = pace > 0 ? (window.startLevel / pace) * DAY : Infinity;
      points.push({ t: window.from, level: window.startLevel });
      let endLevel;
      if (reachesZeroAfter < span) {
        points.push({ t: window.from + reachesZeroAfter, level: 0 });
        endLevel = 0;
        emptyTime += span - reachesZeroAfter;
      } else {
        endLevel = window.startLevel - (pace * span) / DAY;
      }
      points.push({ t: window.to, level: endLevel });
      used += window.startLevel - endLevel;
      if (window.refill && window.to === window.target)
        unused += endLevel;
    }
    return { points, unused, emptyHours: emptyTime / HOUR, used };
  }

  // The level at `t` on the line of `points`; at a refill's instant the level after it.
  function levelAt(points, t) {
    if (!points.length)
      return null;
    if (t < points[0].t)
      return points[0].level;
    for (let i = 1; i < points.length; i += 1) {
      const a = points[i - 1];
      const b = points[i];
      if (t >= a.t && t < b.t)
        return a.level + ((b.level - a.level) * (t - a.t)) / (b.t - a.t);
    }
    return points[points.length - 1].level;
  }

  // What the page shows for a scenario: the refills, the planned and the trial lines and their
  // figures.
  function plan(scenario) {
    const planned = simulate(scenario, (window) => plannedPace(scenario, window));
    const trial = simulate(scenario, () => scenario.trialPace);
    const list = refills(scenario);
    const first = windows(scenario)[0];
    return {
      refills: list,
      planned,
      trial,
      plannedPaceNow: first ? plannedPace(scenario, first) : 0,
      nextRefill: list.length ? list[0] : null,
    };
  }

  exports.HOUR = HOUR;
  exports.DAY = DAY;
  exports.WEEK = WEEK;
  exports.normalizeScenario = normalizeScenario;
  exports.redemptionTime = redemptionTime;
  exports.refills = refills;
  exports.windows = windows;
  exports.plannedPace = plannedPace;
  exports.simulate = simulate;
  exports.levelAt = levelAt;
  exports.plan = plan;
})(typeof module !== 'undefined' && module.exports ? module.exports : (window.ResetPlanning = {}));
