// The reset planner page's maths, run with `node --test` by ctest.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const P = require(path.join(__dirname, '../../../VelmoraRelay/reset_planner/planner/planning.js'));
const { DAY, HOUR, WEEK } = P;

// The scenario the application writes: 28 days from 0, 40 % left, the weekly reset two days on.
function scenario(changes = {}, credits = []) {
  return P.normalizeScenario(Object.assign({
    name: 'Reset Guidance', start: 0, end: 28 * DAY, remaining: 40, automaticAt: 2 * DAY, normalPace: 14,
    currentNormalPace: 10, futureNormalPace: 14, autoCurrentNormalPace: true, autoFutureNormalPace: true,
    trialPace: 14,
    credits: credits.map((expiresAt, i) => ({
      id: 'native-reset-' + (i + 1), name: 'Reset ' + (i + 1), enabled: true, expiresAt, redeemAt: null,
      redemptionMode: 'expiry', expiryLeadHours: 1, autoPaceToExpiry: true, paceBefore: 14,
    })),
  }, changes));
}

const at = (list) => list.map((refill) => [refill.kind, refill.at / HOUR]);

test('weekly resets follow the first one, and a redemption restarts the week', () => {
  assert.deepEqual(at(P.refills(scenario())), [['automatic', 48], ['automatic', 216], ['automatic', 384], ['automatic', 552]]);
  // A credit expiring on day 10 is redeemed an hour before; the next weekly reset is a week after that.
  assert.deepEqual(at(P.refills(scenario({}, [10 * DAY]))),
                   [['automatic', 48], ['automatic', 216], ['credit', 239], ['automatic', 407], ['automatic', 575]]);
});

test('credits that cannot be planned leave the refills alone', () => {
  const table = [
    ['disabled', { enabled: false }],
    ['expired before the start', { expiresAt: -DAY }],
    ['no expiry', { expiresAt: null }],
    ['redeemed after the end', { expiresAt: 40 * DAY }],
  ];
  for (const [name, change] of table) {
    const s = scenario({}, [10 * DAY]);
    s.credits[0] = Object.assign(s.credits[0], change);
    assert.deepEqual(at(P.refills(s)), at(P.refills(scenario())), name);
  }
});

test('a chosen redemption time is kept within the start and the expiry', () => {
  const s = scenario({}, [10 * DAY]);
  s.credits[0].redemptionMode = 'manual';
  const cases = [[5 * DAY, 5 * DAY], [-DAY, 0], [12 * DAY, 10 * DAY]];
  for (const [redeemAt, expected] of cases) {
    s.credits[0].redeemAt = redeemAt;
    assert.equal(P.redemptionTime(s.credits[0], s), expected);
  }
  // A redemption at the moment of an automatic reset is not needed.
  s.credits[0].redeemAt = 2 * DAY;
  assert.deepEqual(at(P.refills(s)).filter(([kind]) => kind === 'credit'), []);
});

test('the plan uses the level up by each refill, and a credit can be given its own pace', () => {
  const s = scenario({}, [10 * DAY]);
  const windows = P.windows(s);
  assert.equal(P.plannedPace(s, windows[0]), 20); // 40 % over two days
  assert.equal(P.plannedPace(s, windows[1]), 100 / 7);
  // The stretch before the redemption on day 10 (minus an hour) is one day less an hour.
  assert.ok(Math.abs(P.plannedPace(s, windows[2]) - 100 / (23 / 24)) < 1e-9);
  s.credits[0].autoPaceToExpiry = false;
  s.credits[0].paceBefore = 5;
  assert.equal(P.plannedPace(s, windows[2]), 5);
  const fixed = scenario({ autoCurrentNormalPace: false, autoFutureNormalPace: false });
  assert.deepEqual(P.windows(fixed).slice(0, 2).map((w) => P.plannedPace(fixed, w)), [10, 14]);
});

test('a fast pace runs out before the refill, a slow one leaves some unused', () => {
  const fast = P.simulate(scenario({ end: 2 * DAY }), () => 40);
  // 40 % at 40 % a day lasts one day of the two.
  assert.deepEqual(fast.points.map((p) => [p.t / DAY, p.level]), [[0, 40], [1, 0], [2, 0]]);
  assert.equal(fast.emptyHours, 24);
  assert.equal(fast.unused, 0);
  assert.equal(fast.used, 40);

  const slow = P.simulate(scenario({ end: 3 * DAY }), () => 10);
  assert.equal(slow.unused, 20); // 20 % left when the weekly reset comes on day 2
  assert.equal(slow.emptyHours, 0);
  assert.equal(slow.used, 30);
  // The level after a cut-off at the end is not counted as unused.
  assert.equal(P.simulate(scenario({ end: DAY }), () => 10).unused, 0);
});

test('the level between points is read off the line', () => {
  const points = P.simulate(scenario({ end: 4 * DAY }), () => 10).points;
  assert.equal(P.levelAt(points, DAY), 30);
  assert.equal(P.levelAt(points, 2 * DAY), 100); // the refill wins at its instant
  assert.equal(P.levelAt(points, 3 * DAY), 90);
  assert.equal(P.levelAt(points, -DAY), 40);
  assert.equal(P.levelAt([], DAY), null);
});

test('unreadable scenarios are refused and unreadable fields take their defaults', () => {
  for (const raw of [null, 'x', {}, { start: 0, end: 0 }, { start: 0, end: Number.NaN }, { start: 0, end: 400 * DAY }])
    assert.equal(P.normalizeScenario(raw), null, JSON.stringify(raw));
  const s = P.normalizeScenario({ start: 0, end: 7 * DAY, remaining: 250, trialPace: 'fast', automaticAt: -5,
                                  credits: [{ expiryLeadHours: 1e9, paceBefore: -3 }, null] });
  assert.equal(s.remaining, 100);
  assert.equal(s.trialPace, 14);
  assert.equal(s.automaticAt, WEEK);
  assert.equal(s.credits[0].expiryLeadHours, 168);
  assert.equal(s.credits[0].paceBefore, 0);
  assert.equal(s.credits[1].name, 'Reset 2');
  assert.equal(P.normalizeScenario({ start: 0, end: DAY, credits: new Array(30).fill({}) }).credits.length, 20);
});

test('the figures of a scenario', () => {
  const result = P.plan(scenario({ trialPace: 10 }, [10 * DAY]));
  assert.equal(result.plannedPaceNow, 20);
  assert.equal(result.nextRefill.at, 2 * DAY);
  assert.ok(result.trial.unused > 0);
  assert.equal(result.planned.emptyHours, 0);
  // The plan uses everything it is given before each refill within the horizon.
  assert.ok(result.planned.unused < 1e-9);
});
