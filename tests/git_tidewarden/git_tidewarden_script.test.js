'use strict';

// The scanning script against real git repositories made in a temporary folder.

const test = require('node:test');
const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const script = process.env.GIT_TIDEWARDEN_SCRIPT || path.join(__dirname, '../../git-tidewarden/git-tidewarden.js');
const tool = require(script);

const gitEnv = {
  ...process.env,
  GIT_CONFIG_NOSYSTEM: '1',
  GIT_CONFIG_GLOBAL: '/dev/null',
  GIT_AUTHOR_NAME: 'Test',
  GIT_AUTHOR_EMAIL: 'test@example.invalid',
  GIT_COMMITTER_NAME: 'Test',
  GIT_COMMITTER_EMAIL: 'test@example.invalid',
};

function git(cwd, ...args) {
  return childProcess.execFileSync('git', args, { cwd, env: gitEnv, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] }).trim();
}

function runTool(args) {
  const result = childProcess.spawnSync(process.execPath, [script, ...args], { env: gitEnv, encoding: 'utf8' });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

// origin.git (bare), root/app cloned from it with linked worktrees: merged, ahead, dirty, locked,
// detached (retained), one on a branch whose upstream was deleted, and one outside the root.
function makeTree() {
  const base = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'tidewarden-js-')));
  git(base, 'init', '-q', '--bare', '-b', 'main', 'origin.git');
  git(base, 'clone', '-q', 'origin.git', 'root/app');
  const app = path.join(base, 'root/app');
  git(app, 'commit', '-q', '--allow-empty', '-m', 'first');
  git(app, 'push', '-q', 'origin', 'main');
  git(app, 'remote', 'set-head', 'origin', 'main');
  git(app, 'worktree', 'add', '-q', '-b', 'merged', '../wt-merged');
  git(app, 'worktree', 'add', '-q', '-b', 'ahead', '../wt-ahead');
  git(path.join(base, 'root/wt-ahead'), 'commit', '-q', '--allow-empty', '-m', 'ahead');
  git(app, 'worktree', 'add', '-q', '-b', 'dirty', '../wt-dirty');
  fs.writeFileSync(path.join(base, 'root/wt-dirty/notes.txt'), 'work');
  git(app, 'worktree', 'add', '-q', '-b', 'locked', '../wt-locked');
  git(app, 'worktree', 'lock', '../wt-locked');
  git(app, 'worktree', 'add', '-q', '--detach', '../wt-detached', 'main');
  git(app, 'worktree', 'add', '-q', '-b', 'gone', '../wt-gone');
  const gone = path.join(base, 'root/wt-gone');
  git(gone, 'push', '-q', '-u', 'origin', 'gone');
  git(app, 'push', '-q', 'origin', '--delete', 'gone');
  git(app, 'fetch', '-q', '--prune');
  git(app, 'worktree', 'add', '-q', '-b', 'outside', path.join(base, 'elsewhere/wt-outside'));
  return { base, root: path.join(base, 'root'), app };
}

function byName(report) {
  const worktrees = new Map();
  for (const repo of report.repos)
    for (const worktree of repo.worktrees)
      worktrees.set(path.basename(worktree.path), worktree);
  return worktrees;
}

test('refuses removal options and unknown commands with status 64', () => {
  for (const args of [['scan', '/x', '--yes'], ['verify', '/x', '--apply=all'], ['scan', '/x', '-y'], ['remove', '/x'], []]) {
    const result = runTool(args);
    assert.equal(result.status, 64, args.join(' '));
    assert.equal(result.stdout, '');
  }
  assert.throws(() => tool.parseArguments(['verify', '/a', '/b']), /exactly one/);
  assert.throws(() => tool.parseArguments(['scan', '/a', '--max-depth', '-1']), /max-depth/);
});

test('the script holds no code that removes or rewrites', () => {
  const source = fs.readFileSync(script, 'utf8');
  for (const forbidden of [/fs\.(unlink|rm|rmdir|rename|writeFile|appendFile|truncate|copyFile|mkdir|symlink|chmod|chown|open)\w*\(/,
    /'(remove|prune|move|repair|gc|reset|checkout|switch|clean|push|update-ref|fetch)'/, /'-[dD]'/])
    assert.doesNotMatch(source, forbidden);
});

test('status porcelain v2 is read into counts and entries', () => {
  const text = ['# branch.oid abc', '# branch.head x', '# branch.upstream origin/x', '# branch.ab +2 -1',
    '1 M. N... 100644 100644 100644 a b staged file.txt', '1 .M N... 100644 100644 100644 a b both.txt',
    '2 R. N... 100644 100644 100644 a b R100 new name.txt', 'old name.txt', '? untracked dir/', '! build/', ''].join('\0');
  const status = tool.parseStatus(text);
  assert.equal(status.staged, 2);
  assert.equal(status.unstaged, 1);
  assert.equal(status.untracked, 1);
  assert.equal(status.ahead, 2);
  assert.equal(status.behind, 1);
  assert.deepEqual(status.entries.map((e) => [e.path, e.code]),
    [['staged file.txt', 'M '], ['both.txt', ' M'], ['new name.txt', 'R '], ['untracked dir/', '??']]);
  assert.deepEqual(status.ignored, ['build/']);
});

test('remote identities are owner and name', () => {
  const cases = [['git@github.com:owner/name.git', 'owner/name'], ['https://github.com/owner/name', 'owner/name'],
    ['ssh://git@host:22/group/sub/name.git/', 'sub/name'], ['/srv/git/name.git', 'git/name'], ['  ', undefined]];
  for (const [url, identity] of cases)
    assert.equal(tool.remoteIdentity(url), identity, url);
});

test('a scan reports every checkout with the tier its git facts give', () => {
  const tree = makeTree();
  const result = runTool(['scan', tree.root, '--json', '--buckets', '--concurrency', '1', '--sizes', '--no-progress', '--no-squash-detect', '--no-detect-owners']);
  assert.equal(result.status, 0, result.stderr);
  assert.equal(result.stderr, '');
  const report = JSON.parse(result.stdout);
  assert.equal(report.schemaVersion, 1);
  assert.equal(report.errors, undefined);
  assert.equal(report.repos.length, 1);
  const repo = report.repos[0];
  assert.equal(repo.primaryPath, tree.app);
  assert.equal(repo.repository, path.basename(tree.base) + '/origin');
  assert.equal(repo.defaultBranchRef, 'origin/main');
  assert.match(repo.defaultBranchHead, /^[0-9a-f]{40}$/);
  const w = byName(report);
  assert.equal(w.get('app').tier, 'primary');
  assert.equal(w.get('wt-merged').tier, 'worktree-only');
  assert.equal(w.get('wt-merged').unmergedCommits, 0);
  assert.equal(w.get('wt-merged').dirty, false);
  assert.equal(w.get('wt-merged').defaultBranchContainment, 'contained');
  assert.equal(w.get('wt-ahead').tier, 'push-first');
  assert.equal(w.get('wt-ahead').unmergedCommits, 1);
  assert.equal(w.get('wt-dirty').tier, 'blocked');
  assert.equal(w.get('wt-dirty').dirty, true);
  assert.deepEqual(w.get('wt-dirty').status, { staged: 0, unstaged: 0, untracked: 1 });
  assert.deepEqual(w.get('wt-dirty').entries, [{ path: 'notes.txt', code: '??' }]);
  assert.equal(w.get('wt-locked').tier, 'blocked');
  assert.equal(w.get('wt-locked').locked, true);
  assert.equal(w.get('wt-detached').tier, 'worktree-only');
  assert.equal(w.get('wt-detached').detached, true);
  assert.equal(w.get('wt-detached').retentionVerified, true);
  assert.equal(w.get('wt-gone').tier, 'worktree-and-branch');
  assert.equal(w.get('wt-gone').upstream, 'origin/gone');
  assert.equal(w.get('wt-gone').upstreamBranch, 'gone');
  assert.ok(w.has('wt-outside'), 'linked worktrees outside the root are named');
  assert.equal(w.get('wt-outside').status, undefined, 'but not inspected');
  for (const worktree of [...w.values()].filter((x) => !x.path.includes('/elsewhere/'))) {
    assert.ok(Number.isSafeInteger(worktree.bytes) && worktree.bytes > 0, worktree.path);
    if (worktree.headFull)
      assert.match(worktree.headFull, /^[0-9a-f]{40}$/);
  }
});

test('progress lines carry the inventory counts and the three forms', () => {
  const tree = makeTree();
  const result = runTool(['scan', tree.root, '--progress']);
  assert.equal(result.status, 0, result.stderr);
  const lines = result.stderr.trim().split('\n');
  assert.ok(lines.length >= 3);
  for (const line of lines)
    assert.match(line, /^inventory=\d+,\d+,\d+ \| /);
  assert.match(lines[0], /\| Discovering repositories · \d+ found$/);
  assert.ok(lines.some((l) => /\| Scanning worktrees \[app\] 1\/1$/.test(l)));
  assert.match(lines[lines.length - 1], /^inventory=1,1,8 \| OK 1 repositories · 8 worktrees$/);
});

test('the depth limit stops the search below the folders given', () => {
  const base = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'tidewarden-depth-')));
  for (const folder of ['a', 'nested/b', 'nested/deeper/c']) {
    fs.mkdirSync(path.join(base, folder), { recursive: true });
    git(path.join(base, folder), 'init', '-q', '-b', 'main');
  }
  const count = (args) => JSON.parse(runTool(['scan', base, ...args]).stdout).repos.length;
  assert.equal(count([]), 3);
  assert.equal(count(['--max-depth', '1']), 1);
  assert.equal(count(['--max-depth', '2']), 2);
});

test('a checkout whose git metadata cannot be read is an error line of the recognised form', () => {
  const base = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'tidewarden-broken-')));
  fs.mkdirSync(path.join(base, 'broken'));
  fs.writeFileSync(path.join(base, 'broken/.git'), `gitdir: ${base}/missing/.git/worktrees/broken\n`);
  const result = runTool(['scan', base]);
  assert.equal(result.status, 0, result.stderr);
  const report = JSON.parse(result.stdout);
  assert.equal(report.repos.length, 0);
  assert.equal(report.errors.length, 1);
  assert.ok(report.errors[0].startsWith(`${base}/broken: git rev-parse --git-common-dir failed:`), report.errors[0]);
});

test('a missing root fails the scan with a diagnostic and no report', () => {
  const result = runTool(['scan', path.join(os.tmpdir(), 'tidewarden-no-such-folder-' + process.pid)]);
  assert.equal(result.status, 1);
  assert.equal(result.stdout, '');
  assert.match(result.stderr, /cannot read the folder/);
});

test('verify compares every checkout with the remote default branch', () => {
  const tree = makeTree();
  const result = runTool(['verify', tree.app, '--json', '--concurrency', '1']);
  assert.equal(result.status, 0, result.stderr);
  const report = JSON.parse(result.stdout);
  assert.equal(report.kind, 'default-branch-verification');
  assert.equal(report.repos.length, 1);
  const repo = report.repos[0];
  assert.equal(repo.defaultBranchStatus, 'checked');
  assert.equal(repo.defaultBranchRef, 'origin/main');
  assert.ok(!Number.isNaN(Date.parse(repo.defaultBranchCheckedAt)));
  const w = new Map(repo.worktrees.map((x) => [path.basename(x.path), x]));
  assert.equal(w.get('wt-merged').defaultBranchContainment, 'contained');
  assert.equal(w.get('wt-ahead').defaultBranchContainment, 'not-contained');
});

test('verify without an origin reports the missing remote', () => {
  const base = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'tidewarden-local-')));
  git(base, 'init', '-q', '-b', 'main');
  git(base, 'commit', '-q', '--allow-empty', '-m', 'first');
  const report = JSON.parse(runTool(['verify', base]).stdout);
  assert.equal(report.repos[0].defaultBranchStatus, 'unavailable');
  assert.deepEqual(report.repos[0].defaultBranchError, { code: 'missing-origin' });
});

function tempBase(prefix) {
  return fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), prefix)));
}

function scanReport(args, env = gitEnv) {
  const result = childProcess.spawnSync(process.execPath, [script, 'scan', ...args], { env, encoding: 'utf8' });
  assert.equal(result.status, 0, result.stderr);
  return JSON.parse(result.stdout);
}

// A repository at <base>/root/app with one commit of a.txt.
function makeApp(base) {
  const app = path.join(base, 'root/app');
  fs.mkdirSync(app, { recursive: true });
  git(app, 'init', '-q', '-b', 'main');
  fs.writeFileSync(path.join(app, 'a.txt'), 'a\n');
  git(app, 'add', 'a.txt');
  git(app, 'commit', '-q', '-m', 'first');
  return app;
}

test('worktree listings are read NUL-separated, so a folder name cannot add a worktree', () => {
  const base = tempBase('tidewarden-inject-');
  const app = makeApp(base);
  fs.mkdirSync(path.join(app, 'src'));
  fs.writeFileSync(path.join(app, 'src/main.c'), 'int main;\n');
  git(app, 'add', 'src');
  git(app, 'commit', '-q', '-m', 'src');
  const odd = path.join(base, 'root', `feature\nworktree ${app}/src\nbranch refs/heads/main`);
  git(app, 'worktree', 'add', '-q', '-b', 'feature', odd);

  const report = scanReport([path.join(base, 'root')]);
  assert.equal(report.errors, undefined);
  assert.equal(report.repos.length, 1);
  const paths = report.repos[0].worktrees.map((w) => w.path);
  assert.deepEqual(paths, [app, odd]);
  const feature = report.repos[0].worktrees[1];
  assert.equal(feature.branch, 'feature');
  assert.equal(feature.tier, 'worktree-only');

  const list = ['worktree /r', 'HEAD ' + 'a'.repeat(40), 'branch refs/heads/main', '',
    'worktree /r/x\nworktree /r/y', 'HEAD ' + 'b'.repeat(40), 'detached', 'locked reason\nprunable', '', ''].join('\0');
  assert.deepEqual(tool.parseWorktreeList(list).map((w) => [w.path, w.detached, w.locked, w.prunable]),
    [['/r', false, false, false], ['/r/x\nworktree /r/y', true, true, false]]);
});

// Folder and branch names that a shell would split, expand or unquote, and worktrees of every
// state git lists: each reported as git names it, alike through dash and through bash.
test('awkward names and every worktree state are reported as git lists them, through either shell', () => {
  const base = tempBase('tidewarden-names-');
  const app = makeApp(base);
  const root = path.join(base, 'root');
  const cases = [
    { folder: "wt it's", branch: "it's" },
    { folder: 'wt $HOME `id` $(id)', branch: '$(id)`id`' },
    { folder: 'wt "ünï" 分支 😀', branch: 'ünï/分支-😀' },
    { folder: 'wt back\\slash;*', branch: 'semi;colon' },
    { folder: 'wt detached', detached: true },
    { folder: 'wt locked ā', branch: 'locked-ā', locked: true },
    { folder: 'wt pruned', branch: 'pruned', prunable: true },
  ];
  for (const c of cases) {
    const wt = path.join(root, c.folder);
    git(app, 'worktree', 'add', '-q', ...(c.detached ? ['--detach', wt, 'main'] : ['-b', c.branch, wt]));
    if (c.locked)
      git(app, 'worktree', 'lock', '--reason', "kept 'here'", wt);
    if (c.prunable)
      fs.rmSync(wt, { recursive: true, force: true });
  }
  // Git's own listing of the same worktrees.
  const listed = tool.parseWorktreeList(git(app, 'worktree', 'list', '--porcelain', '-z') + '\0');
  assert.ok(listed.find((w) => w.path.endsWith('/wt pruned')).prunable);

  // A folder holding git and bash but not dash makes the scan use bash.
  const bin = path.join(base, 'bin');
  fs.mkdirSync(bin);
  for (const program of ['git', 'bash'])
    fs.symlinkSync(childProcess.execFileSync('/bin/sh', ['-c', `command -v ${program}`], { encoding: 'utf8' }).trim(), path.join(bin, program));
  const reports = [scanReport([root, '--json']), scanReport([root, '--json'], { ...gitEnv, PATH: bin })];
  for (const report of reports) {
    assert.equal(report.errors, undefined);
    assert.equal(report.repos.length, 1);
    const worktrees = report.repos[0].worktrees;
    assert.deepEqual(worktrees.map((w) => w.path), listed.filter((w) => !w.prunable).map((w) => w.path));
    for (const w of worktrees.slice(1)) {
      const c = cases.find((x) => path.join(root, x.folder) === w.path);
      assert.equal(w.branch, c.branch, c.folder);
      assert.equal(w.detached, Boolean(c.detached), c.folder);
      assert.equal(w.locked, Boolean(c.locked), c.folder);
      assert.equal(w.headFull, git(w.path, 'rev-parse', 'HEAD'), c.folder);
      assert.equal(w.dirty, false, c.folder);
      assert.equal(w.upstream, undefined, c.folder);
      assert.equal(w.tier, c.locked ? 'blocked' : 'worktree-only', c.folder);
    }
  }
  assert.deepEqual(reports[1], reports[0]);
});

// Later repositories' listings are asked for while one is inspected: a listing that fails is
// still reported in its own repository's turn, and the others are reported in order.
test('a repository whose listing fails is one error line among the repositories listed after and before it', () => {
  const base = tempBase('tidewarden-failing-');
  const root = path.join(base, 'root');
  const names = Array.from({ length: 12 }, (_, i) => `repo${String(i).padStart(2, '0')}`);
  const broken = new Set(['repo01', 'repo09']);
  for (const name of names) {
    const repo = path.join(root, name);
    fs.mkdirSync(repo, { recursive: true });
    git(repo, 'init', '-q', '-b', 'main');
    git(repo, 'commit', '-q', '--allow-empty', '-m', 'first');
    git(repo, 'worktree', 'add', '-q', '-b', 'topic', `../${name}-wt`);
    if (broken.has(name))
      fs.appendFileSync(path.join(repo, '.git', 'config'), '[core\n');
  }
  for (const concurrency of ['1', '3']) {
    const result = childProcess.spawnSync(process.execPath, [script, 'scan', root, '--json', '--concurrency', concurrency], { env: gitEnv, encoding: 'utf8' });
    assert.equal(result.status, 0, result.stderr);
    const report = JSON.parse(result.stdout);
    assert.deepEqual(report.repos.map((r) => path.basename(r.primaryPath)), names.filter((n) => !broken.has(n)));
    assert.ok(report.repos.every((r) => r.worktrees.length === 2 && r.worktrees[1].tier === 'worktree-only'));
    assert.equal(report.errors.length, 2, report.errors.join('\n'));
    [...broken].forEach((name, i) => assert.match(report.errors[i], new RegExp(`/${name}(-wt)?: git worktree list failed: `)));
  }
});

// Commands that a repository's configuration names and that a scan or a verify could start: each
// writes its marker file when it runs.
test('a scanned repository configuration starts no command during a scan or a verify', async () => {
  const base = tempBase('tidewarden-config-');
  const markers = path.join(base, 'markers');
  fs.mkdirSync(markers);
  const program = (name, rest) => {
    const file = path.join(base, `${name}.sh`);
    fs.writeFileSync(file, `#!/bin/sh\ntouch '${path.join(markers, name)}'\n${rest}\n`, { mode: 0o755 });
    return file;
  };
  const server = require('node:http').createServer((request, response) => {
    response.writeHead(401, { 'WWW-Authenticate': 'Basic realm="x"' });
    response.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const http = `http://127.0.0.1:${server.address().port}/x.git`;
  const upstream = path.join(base, 'upstream.git');
  git(base, 'init', '-q', '--bare', '-b', 'main', upstream);
  const cases = [
    { name: 'ssh-command', url: 'ssh://127.0.0.1:1/x.git', config: [['core.sshCommand', program('ssh-command', 'exit 1')]] },
    { name: 'credential-helper', url: http, config: [['credential.helper', `!${program('credential-helper', 'exit 0')}`],
      ['core.askPass', program('askpass', 'exit 1')]] },
    { name: 'upload-pack', url: upstream, config: [['remote.origin.uploadpack', program('upload-pack', 'exec git-upload-pack "$@"')]] },
    { name: 'git-proxy', url: 'git://127.0.0.1:1/x.git', config: [['core.gitProxy', program('git-proxy', 'exit 1')]] },
  ];
  const run = (args) => new Promise((resolve) => {
    childProcess.execFile(process.execPath, [script, ...args], { env: gitEnv, encoding: 'utf8' }, (error, stdout, stderr) => {
      resolve({ status: error ? error.code : 0, stdout, stderr });
    });
  });
  try {
    for (const { name, url, config } of cases) {
      const repo = path.join(base, 'root', name);
      fs.mkdirSync(repo, { recursive: true });
      git(repo, 'init', '-q', '-b', 'main');
      git(repo, 'commit', '-q', '--allow-empty', '-m', 'first');
      git(repo, 'remote', 'add', 'origin', url);
      if (url === upstream)
        git(repo, 'push', '-q', 'origin', 'main');
      for (const [key, value] of config)
        git(repo, 'config', key, value);
    }
    // Filter drivers: a clean command and a long-running process one, required, on files whose
    // times changed after the commit, so that status has to filter them again.
    const filtered = path.join(base, 'root/filtered');
    fs.mkdirSync(filtered, { recursive: true });
    git(filtered, 'init', '-q', '-b', 'main');
    fs.writeFileSync(path.join(filtered, '.gitattributes'), 'a.txt filter=one\nb.txt filter=two\n');
    fs.writeFileSync(path.join(filtered, 'a.txt'), 'a\n');
    fs.writeFileSync(path.join(filtered, 'b.txt'), 'b\n');
    git(filtered, 'add', '.');
    git(filtered, 'commit', '-q', '-m', 'first');
    git(filtered, 'worktree', 'add', '-q', '-b', 'topic', '../filtered-wt');
    // And one that only the linked worktree's own configuration names.
    const topicFolder = path.join(base, 'root/filtered-wt');
    fs.appendFileSync(path.join(topicFolder, '.gitattributes'), 'c.txt filter=three\n');
    fs.writeFileSync(path.join(topicFolder, 'c.txt'), 'c\n');
    git(topicFolder, 'add', '.gitattributes', 'c.txt');
    git(topicFolder, 'commit', '-q', '-m', 'third');
    git(filtered, 'config', 'extensions.worktreeConfig', 'true');
    git(topicFolder, 'config', '--worktree', 'filter.three.clean', `${program('filter-worktree', 'exec cat')}`);
    git(filtered, 'config', 'filter.one.clean', `${program('filter-clean', 'exec cat')}`);
    git(filtered, 'config', 'filter.two.process', program('filter-process', 'exit 1'));
    git(filtered, 'config', 'filter.two.required', 'true');
    const later = new Date(Date.now() + 60 * 1000);
    for (const file of ['a.txt', 'b.txt', 'c.txt'])
      fs.utimesSync(path.join(base, 'root/filtered-wt', file), later, later);

    const scanned = await run(['scan', path.join(base, 'root'), '--json', '--concurrency', '1']);
    assert.equal(scanned.status, 0, scanned.stderr);
    const report = JSON.parse(scanned.stdout);
    assert.equal(report.errors, undefined);
    const topic = report.repos.flatMap((r) => r.worktrees).find((w) => w.branch === 'topic');
    assert.equal(topic.tier, 'push-first', 'a required filter that was emptied does not fail the status');
    assert.equal(topic.dirty, false);
    for (const { name } of [...cases, { name: 'filtered' }]) {
      const verified = await run(['verify', path.join(base, 'root', name), '--json', '--concurrency', '1']);
      assert.equal(verified.status, 0, verified.stderr);
      assert.equal(JSON.parse(verified.stdout).repos[0].defaultBranchStatus, name === 'filtered' ? 'unavailable' : name === 'upload-pack' ? 'checked' : 'unavailable', name);
    }
    assert.deepEqual(fs.readdirSync(markers), []);
  } finally {
    server.close();
  }
});

test('a locked worktree whose folder was deleted is reported in its own state without an error', () => {
  const tree = makeTree();
  fs.rmSync(path.join(tree.root, 'wt-locked'), { recursive: true, force: true });
  fs.rmSync(path.join(tree.root, 'wt-merged'), { recursive: true, force: true });
  const report = scanReport([tree.root, '--sizes']);
  assert.equal(report.errors, undefined);
  const w = byName(report);
  assert.equal(w.get('wt-locked').tier, 'blocked');
  assert.equal(w.get('wt-locked').locked, true);
  assert.equal(w.get('wt-locked').folderMissing, true);
  assert.equal(w.get('wt-locked').bytes, undefined);
  assert.equal(w.has('wt-merged'), false, 'an unlocked worktree whose folder is gone is prunable and not listed');
  assert.equal(w.get('wt-ahead').tier, 'push-first');
});

test('ignored kept files, operations in progress on a clean tree and nested outputs are classified', () => {
  const base = tempBase('tidewarden-facts-');
  const app = makeApp(base);
  fs.writeFileSync(path.join(app, '.gitignore'), '.env\nnode_modules/\nout/\ndist/\n');
  fs.mkdirSync(path.join(app, 'packages/x'), { recursive: true });
  fs.writeFileSync(path.join(app, 'packages/x/package.json'), '{}\n');
  fs.mkdirSync(path.join(app, 'build'));
  fs.writeFileSync(path.join(app, 'build/keep.txt'), 'tracked\n');
  git(app, 'add', '.');
  git(app, 'commit', '-q', '-m', 'layout');
  git(app, 'branch', 'side');
  git(app, 'commit', '-q', '--allow-empty', '-m', 'main moves on');
  const side = path.join(base, 'side');
  git(app, 'worktree', 'add', '-q', side, 'side');
  git(side, 'commit', '-q', '--allow-empty', '-m', 'side work');
  git(side, 'commit', '-q', '--allow-empty', '-m', 'more side work');
  const emptyPick = git(side, 'rev-parse', 'HEAD');
  git(app, 'worktree', 'remove', side);

  const add = (name, ...extra) => {
    const folder = path.join(base, 'root', name);
    git(app, 'worktree', 'add', '-q', '-b', name, folder, ...extra);
    return folder;
  };
  const write = (folder, file, text = 'x\n') => {
    fs.mkdirSync(path.dirname(path.join(folder, file)), { recursive: true });
    fs.writeFileSync(path.join(folder, file), text);
  };
  write(add('wt-env'), '.env', 'TOKEN=secret\n');
  write(add('wt-build-env'), 'build/.env', 'TOKEN=secret\n');
  write(add('wt-nested-modules'), 'packages/x/node_modules/dep/index.js');
  write(add('wt-web-dist'), 'packages/x/dist/app.js');
  write(add('wt-out'), 'out/report.txt');
  write(add('wt-logs'), 'node_modules/.cache/a.log');
  // Outputs and kept files in folders that hold nothing tracked: git folds a wholly ignored folder
  // into one entry unless it is asked for the matching paths themselves.
  write(add('wt-untracked-parent-modules'), 'tools/y/node_modules/dep/index.js');
  write(add('wt-untracked-parent-env'), 'extras/deep/.env', 'TOKEN=secret\n');
  const rebase = add('wt-rebase');
  git(rebase, 'commit', '-q', '--allow-empty', '-m', 'one');
  git(rebase, 'commit', '-q', '--allow-empty', '-m', 'two');
  childProcess.execFileSync('git', ['rebase', '-q', '-i', '--keep-empty', 'HEAD~2'], {
    cwd: rebase, env: { ...gitEnv, GIT_SEQUENCE_EDITOR: 'sed -i 1s/^pick/edit/' }, stdio: 'ignore',
  });
  git(add('wt-merge'), 'merge', '-q', '--no-ff', '--no-commit', 'side');
  const pick = add('wt-pick');
  assert.throws(() => git(pick, 'cherry-pick', emptyPick), 'an empty cherry-pick stops');
  git(add('wt-bisect'), 'bisect', 'start');
  // A sequence of picks whose first stop was committed by hand: only the sequencer records it.
  const sequence = add('wt-sequence');
  assert.throws(() => git(sequence, 'cherry-pick', `${emptyPick}~1`, emptyPick));
  git(sequence, 'commit', '-q', '--allow-empty', '-m', 'picked by hand');

  const report = scanReport([path.join(base, 'root')]);
  assert.equal(report.errors, undefined);
  const w = byName(report);
  const expected = [
    ['wt-env', 'check-first', undefined], ['wt-build-env', 'check-first', undefined],
    ['wt-nested-modules', 'worktree-only', undefined], ['wt-web-dist', 'worktree-only', undefined],
    ['wt-out', 'check-first', undefined], ['wt-logs', 'worktree-only', undefined],
    ['wt-untracked-parent-modules', 'worktree-only', undefined], ['wt-untracked-parent-env', 'check-first', undefined],
    ['wt-rebase', 'blocked', 'rebase'], ['wt-merge', 'blocked', 'merge'], ['wt-pick', 'blocked', 'cherry-pick'],
    ['wt-bisect', 'blocked', 'bisect'], ['wt-sequence', 'blocked', 'cherry-pick'],
  ];
  for (const [name, tier, operation] of expected) {
    assert.equal(w.get(name).tier, tier, name);
    assert.equal(w.get(name).inProgress, operation, name);
    assert.equal(w.get(name).dirty, false, name);
  }
});

test('a primary checkout outside the granted folders is not measured', () => {
  const base = tempBase('tidewarden-du-');
  const app = path.join(base, 'elsewhere/app');
  fs.mkdirSync(app, { recursive: true });
  git(app, 'init', '-q', '-b', 'main');
  git(app, 'commit', '-q', '--allow-empty', '-m', 'first');
  const granted = path.join(base, 'granted');
  git(app, 'worktree', 'add', '-q', '-b', 'topic', path.join(granted, 'wt'));
  // A du on PATH that records what it is asked to measure.
  const bin = path.join(base, 'bin');
  fs.mkdirSync(bin);
  const log = path.join(base, 'du.log');
  fs.writeFileSync(path.join(bin, 'du'), `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a" >> '${log}'; done\nexec /usr/bin/du "$@"\n`, { mode: 0o755 });
  const bookmark = Buffer.from(JSON.stringify({ path: granted })).toString('base64');
  const report = scanReport([granted, '--sizes'],
    { ...gitEnv, PATH: `${bin}:${process.env.PATH}`, VELMORA_TIDEWARDEN_ROOT_BOOKMARKS: bookmark });
  const w = byName(report);
  assert.equal(w.get('app').tier, 'primary');
  assert.equal(w.get('app').bytes, undefined);
  assert.ok(w.get('wt').bytes > 0);
  const measured = fs.readFileSync(log, 'utf8').split('\n').filter((a) => a.startsWith('/'));
  assert.deepEqual(measured, [path.join(granted, 'wt')]);
});

test('submodule checkouts belong to their superproject worktree and are no repositories of their own', () => {
  const base = tempBase('tidewarden-submodule-');
  const lib = path.join(base, 'lib');
  fs.mkdirSync(lib);
  git(lib, 'init', '-q', '-b', 'main');
  fs.writeFileSync(path.join(lib, '.gitattributes'), 'l.txt filter=sub\n');
  fs.writeFileSync(path.join(lib, 'l.txt'), 'l\n');
  git(lib, 'add', '.');
  git(lib, 'commit', '-q', '-m', 'lib');
  const app = makeApp(base);
  git(app, '-c', 'protocol.file.allow=always', 'submodule', 'add', '-q', lib, 'vendor/lib');
  git(app, 'commit', '-q', '-m', 'submodule');
  const wt = path.join(base, 'root/wt');
  git(app, 'worktree', 'add', '-q', '-b', 'topic', wt);
  git(wt, '-c', 'protocol.file.allow=always', 'submodule', 'update', '-q', '--init');
  // A filter driver in the submodule's own configuration, on a file status has to filter again.
  const marker = path.join(base, 'marker');
  git(path.join(wt, 'vendor/lib'), 'config', 'filter.sub.clean', `touch '${marker}'; cat`);
  const later = new Date(Date.now() + 60 * 1000);
  fs.utimesSync(path.join(wt, 'vendor/lib/l.txt'), later, later);

  const report = scanReport([path.join(base, 'root'), '--progress']);
  assert.equal(report.errors, undefined);
  assert.equal(report.repos.length, 1);
  assert.deepEqual(report.repos[0].worktrees.map((w) => w.path), [app, wt]);
  assert.equal(report.repos[0].worktrees[1].tier, 'submodule');
  assert.equal(fs.existsSync(marker), false, "the submodule's filter driver did not run");
});

// The runner is dash where it is installed and bash otherwise; both are tested.
for (const shell of ['dash', 'bash']) {
  test(`${shell}: the runner frames every run, also output ending in NULs or larger than a pipe, and stops a run past its time`, async () => {
    const runner = new tool.Runner([], shell);
    try {
      const sh = (text, timeout = 60 * 1000) => runner.run('sh', ['-c', text], { MARK: 'a=b\nc' }, timeout);
      const [trailing, large, failed, environment, stopped, after] = await Promise.all([
        sh("printf 'x\\0y\\0\\0'"),
        sh('head -c 300000 /dev/zero | tr "\\0" "z"; printf "\\0\\0"'),
        sh('printf partial; exit 3'),
        sh('printf "%s" "$MARK"'),
        sh('exec sleep 30', 200),
        sh('printf done'),
      ]);
      assert.deepEqual([trailing.code, trailing.stdout], [0, 'x\0y\0\0']);
      assert.equal(large.code, 0);
      assert.equal(large.stdout, `${'z'.repeat(300000)}\0\0`);
      assert.deepEqual([failed.code, failed.stdout], [3, 'partial']);
      assert.equal(environment.stdout, 'a=b\nc');
      assert.equal(stopped.timedOut, true);
      assert.notEqual(stopped.code, 0);
      assert.deepEqual([after.code, after.stdout, after.timedOut], [0, 'done', false]);
    } finally {
      runner.close();
    }
  });

  test(`${shell}: runs of the shared command keep each word as sent, and the environment of a run stays its own`, async () => {
    const runner = new tool.Runner(['/bin/sh', '-c', 'printf "%s|" "$@" "${MARK-unset}"', "it's"], shell);
    try {
      // Words that a shell would split, expand, unquote or end early, and characters of every width.
      const awkward = ['a b', '', 'c\nd', '-C', 'é ü', "it's", 'back\\slash', '$HOME', '`id`', '$(id)', '*', '~',
        '\x01\x7f\t', '"q"', '; exit 3', '${MARK}', '😀 中', 'x\\x41'];
      // A request far longer than any block a shell reads at once.
      const many = Array.from({ length: 3000 }, (_, i) => `word '${i}' of many`);
      const [words, marked, plain, other, long] = await Promise.all([
        runner.runShared(awkward, {}, 60 * 1000),
        runner.runShared(['x'], { MARK: "m=1 $(id) 'q' \\x41\n" }, 60 * 1000),
        runner.runShared([], {}, 60 * 1000),
        runner.run('sh', ['-c', 'printf "%s" "$0"', 'own'], {}, 60 * 1000),
        runner.runShared(many, {}, 60 * 1000),
      ]);
      assert.deepEqual([words.code, words.stdout], [0, `${awkward.join('|')}|unset|`]);
      assert.equal(marked.stdout, "x|m=1 $(id) 'q' \\x41\n|");
      assert.equal(plain.stdout, 'unset|', 'the entries of an earlier run are not kept');
      assert.equal(other.stdout, 'own', 'a run of another program does not start with the shared words');
      assert.equal(long.stdout, `${many.join('|')}|unset|`);
    } finally {
      runner.close();
    }
  });
}

test('ref fields are read by position, empty ones included', () => {
  const record = (...fields) => fields.map((f) => `>${f}\0`).join('') + '\n';
  const text = record('refs/heads/a', '1'.repeat(40), '', '', '', '', '', '2026-01-01T00:00:00+00:00', `${'3'.repeat(40)} ${'4'.repeat(40)}`)
    + record('refs/heads/b', '2'.repeat(40), '', 'refs/remotes/origin/b', 'origin/b', '[gone]', 'origin', '', '');
  const refs = tool.parseRefs(text);
  assert.deepEqual([...refs.keys()], ['refs/heads/a', 'refs/heads/b']);
  assert.equal(refs.get('refs/heads/a').date, '2026-01-01T00:00:00+00:00');
  assert.equal(refs.get('refs/heads/a').upstream, '');
  assert.equal(refs.get('refs/heads/b').gone, true);
  assert.equal(refs.get('refs/heads/b').upstreamShort, 'origin/b');
  assert.deepEqual(refs.get('refs/heads/a').parents, ['3'.repeat(40), '4'.repeat(40)]);
  assert.deepEqual(refs.get('refs/heads/b').parents, []);
});

test('the origin and the filter drivers are read wherever the configuration sets them', () => {
  const base = tempBase('tidewarden-config-');
  const userConfig = path.join(base, 'user.gitconfig');
  // Each repository has a linked worktree on a topic branch whose a.txt is filtered by "guard", a
  // required driver that fails whenever it runs: its status passes only when the scan emptied it.
  const cases = [
    { name: 'plain', own: '[remote "origin"]\n\turl = git@example.invalid:team/plain.git\n', identity: 'team/plain' },
    { name: 'capitals', own: '[Remote "origin"]\n\tURL = https://example.invalid/team/capitals\n', identity: 'team/capitals' },
    { name: 'included', included: '[remote "origin"]\n\turl = /srv/team/included.git\n', identity: 'team/included' },
    { name: 'filter-included', included: '[filter "guard"]\n\tprocess = exit 1\n\trequired = true\n', guarded: true },
    { name: 'filter-own', own: '[filter "guard"]\n\tprocess = exit 1\n\trequired = true\n', guarded: true },
    { name: 'per-worktree', worktree: '[remote "origin"]\n\turl = ssh://example.invalid/team/per-worktree.git\n', identity: 'team/per-worktree' },
    { name: 'quiet' },
  ];
  const later = new Date(Date.now() + 60 * 1000);
  for (const c of cases) {
    const repo = path.join(base, 'root', c.name);
    fs.mkdirSync(repo, { recursive: true });
    git(repo, 'init', '-q', '-b', 'main');
    fs.writeFileSync(path.join(repo, '.gitattributes'), c.guarded ? 'a.txt filter=guard\n' : '');
    fs.writeFileSync(path.join(repo, 'a.txt'), 'a\n');
    git(repo, 'add', '.');
    git(repo, 'commit', '-q', '-m', 'first');
    git(repo, 'worktree', 'add', '-q', '-b', 'topic', `../${c.name}-wt`);
    const gitDir = path.join(repo, '.git');
    if (c.own)
      fs.appendFileSync(path.join(gitDir, 'config'), c.own);
    if (c.included) {
      fs.writeFileSync(path.join(base, `${c.name}.inc`), c.included);
      git(repo, 'config', 'include.path', path.join(base, `${c.name}.inc`));
    }
    if (c.worktree) {
      git(repo, 'config', 'extensions.worktreeConfig', 'true');
      fs.writeFileSync(path.join(gitDir, 'config.worktree'), c.worktree);
    }
    fs.utimesSync(path.join(base, 'root', `${c.name}-wt`, 'a.txt'), later, later);
  }
  const check = (report, expected) => {
    assert.equal(report.errors, undefined);
    for (const c of cases) {
      const repo = report.repos.find((r) => r.primaryPath.endsWith(`/${c.name}`));
      assert.equal(repo.repository, expected(c), c.name);
      const topic = repo.worktrees.find((w) => w.branch === 'topic');
      assert.equal(topic.tier, 'worktree-only', c.name);
      assert.equal(topic.dirty, false, c.name);
    }
  };
  check(scanReport([path.join(base, 'root'), '--json', '--concurrency', '2']), (c) => c.identity);

  // An origin in the user's configuration, directly or through a file it includes when the
  // repository's folder matches, belongs to every repository that sets none of its own.
  for (const user of ['[remote "origin"]\n\turl = https://example.invalid/user/shared.git\n',
    `[includeIf "gitdir:${base}/"]\n\tpath = ${path.join(base, 'shared.inc')}\n`]) {
    fs.writeFileSync(path.join(base, 'shared.inc'), '[remote "origin"]\n\turl = https://example.invalid/user/shared.git\n');
    fs.writeFileSync(userConfig, user);
    check(scanReport([path.join(base, 'root'), '--json'], { ...gitEnv, GIT_CONFIG_GLOBAL: userConfig }),
      (c) => c.identity || 'user/shared');
  }
});

test('commits ahead of the base are counted the same whether or not the refs show the way down', () => {
  const base = tempBase('tidewarden-ahead-');
  const app = makeApp(base);
  const commit = (cwd, message) => git(cwd, 'commit', '-q', '--allow-empty', '-m', message);
  git(app, 'branch', 'old-root');
  commit(app, 'second');
  // Each case is a linked worktree made from main; `make` commits in it, `expected` is the count.
  const cases = [
    { name: 'even', make: () => {}, expected: 0 },
    { name: 'one', make: (wt) => commit(wt, 'one'), expected: 1 },
    { name: 'two-tips', make: (wt) => { commit(wt, 'a'); git(wt, 'branch', 'two-tips-middle'); commit(wt, 'b'); }, expected: 2 },
    { name: 'two', make: (wt) => { commit(wt, 'a'); commit(wt, 'b'); }, expected: 2 },
    // A merge of main and a branch that main already holds: only the merge is new.
    { name: 'merged-root', make: (wt) => git(wt, 'reset', '-q', '--hard', git(wt, 'commit-tree', 'main^{tree}', '-p', 'main', '-p', 'old-root', '-m', 'merge')), expected: 1 },
    // A merge of main and a branch tip one commit on it: the merge and that commit are new.
    { name: 'merge', make: (wt) => git(wt, 'reset', '-q', '--hard', git(wt, 'commit-tree', 'main^{tree}', '-p', 'main', '-p', 'two-tips-middle', '-m', 'merge')), expected: 2 },
    // A child of a branch tip that main holds.
    { name: 'on-old', make: (wt) => { git(wt, 'reset', '-q', '--hard', 'old-root'); commit(wt, 'x'); }, expected: 1 },
  ];
  for (const c of cases) {
    const wt = path.join(base, 'root', c.name);
    git(app, 'worktree', 'add', '-q', '-b', c.name, wt);
    c.make(wt);
  }
  const counts = () => {
    const report = scanReport([path.join(base, 'root'), '--json']);
    assert.equal(report.errors, undefined);
    return Object.fromEntries(report.repos[0].worktrees.filter((w) => w.branch !== 'main').map((w) => [w.branch, w.unmergedCommits]));
  };
  const expected = Object.fromEntries(cases.map((c) => [c.name, c.expected]));
  assert.deepEqual(counts(), expected);
  // With grafts git walks other parents than the commits record: the counts follow the walk.
  fs.writeFileSync(path.join(app, '.git', 'info', 'grafts'), `${git(app, 'rev-parse', 'one')} ${git(app, 'rev-parse', 'on-old')}\n`);
  assert.equal(counts().one, 2, 'one now sits on on-old, which main does not hold');
});
