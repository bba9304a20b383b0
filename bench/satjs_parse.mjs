// What satellite.js takes to read an OMM JSON download, for the benchmark to set velkran4
// --select beside: JSON.parse of the whole file, then json2satrec of every object, which is
// how that library reads OMM (it sets up each satellite's propagator as it goes).
//
//   node satjs_parse.mjs FILE     prints the count of objects read
//   node satjs_parse.mjs start    the same import, and nothing read: the start-up alone
//
// satellite.js is looked for where the benchmark installed it (NODE_PATH does not reach ES
// modules): the folder named by SATJS_MODULES.
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import { join } from "node:path";

const where = process.env.SATJS_MODULES;
const { json2satrec } = await import(
  pathToFileURL(join(where, "satellite.js", "dist", "index.js")).href
);
const path = process.argv[2];
let count = 0;
if (path !== "start") {
  for (const omm of JSON.parse(readFileSync(path, "utf8"))) {
    json2satrec(omm);
    count += 1;
  }
}
console.log(count);
