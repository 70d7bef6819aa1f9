#!/usr/bin/env bash
# A year of 20 stores through tabrix-cli (process start, rollups and formatting included)
# against the report's grouped SELECT over the same daily rows in the sqlite3 shell, on the
# benchmark's own file, in one paired run of farm-bench --vs. Quote the median A/B wall.
#
#   bash bench/year_vs_shell.sh item-sales|item-profit|category [RUNS]
#
# The file and the shell's query come from build/bin/item_sales_bench, item_profit_bench or
# category_bench, which are run first when either is missing (their first year query builds the
# rollups).
set -euo pipefail
cd "$(dirname "$0")/.."
report=${1:?item-sales, item-profit or category}
runs=${2:-5}
data=$(pwd)/build/bench-data
case $report in
  item-sales) bench=item_sales_bench sql=item_sales_year.sql from=2023-01-01 to=2023-12-31 ;;
  item-profit) bench=item_profit_bench sql=item_profit_year.sql from=2023-01-01 to=2023-12-31 ;;
  category) bench=category_bench sql=category_year.sql from=2023-01-01 to=2023-12-31 ;;
  *) echo "unknown report: $report" >&2; exit 2 ;;
esac
file=$data/$bench.sqlite
if [ ! -f "$file" ] || [ ! -f "$data/$sql" ]; then
  build/bin/$bench "$file"
fi
# tabrix-cli reads the data folder's sales_data.sqlite: a second name for the same file.
folder=$data/${bench}_cli
mkdir -p "$folder"
ln -f "$file" "$folder/sales_data.sqlite"
stores=$(seq -s, -f "S%g" 100 119)
uptime
farm-bench -n "$runs" --timeout 900 --vs "sqlite3 $file '.read $data/$sql'" -- \
  build/bin/tabrix-cli --data-dir "$folder" report "$report" --from "$from" --to "$to" --stores "$stores"
